// A hook on the moment the extractor starts to read the payload, for tests
// that change the world right then.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace vostrel::testing {

// Stops every other process's open of one file until `action` has run, once:
// the moment the extractor starts to read the payload, after install() has
// judged its bytes and made the staging directory, before anything was
// extracted. The action may hand back new content for the file, which the
// extractor then reads instead. Built on fanotify permission events, so only
// root can have it.
class ExtractionHook {
public:
  using Action = std::function<std::optional<std::string>()>;

  // Whether this process may have the hook at all.
  static bool available();

  ExtractionHook(const std::filesystem::path& file, Action action);
  ~ExtractionHook();
  ExtractionHook(const ExtractionHook&) = delete;
  ExtractionHook& operator=(const ExtractionHook&) = delete;

  // Ends the listener; what it saw can be read afterwards.
  void stop();

  bool fired() const { return fired_; }
  // Why the action could not do its part, empty when it could.
  const std::string& problem() const { return problem_; }

private:
  void listen();
  void react();

  Action action_;
  int writer_ = -1;
  int notify_ = -1;
  int stop_[2] = {-1, -1};
  bool fired_ = false;
  std::string problem_;
  std::thread listener_;
};

}  // namespace vostrel::testing
