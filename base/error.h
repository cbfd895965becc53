// The two error types that reach the user: InstallError for the installer's
// own refusals, SystemError for a failed platform call.
//
// Every refusal the installer decides itself is an InstallError whose message is
// the finished, user-facing sentence; nothing adds to it on the way up. Errors of
// platform operations (the file system, starting the extractor, the random
// source, reading a property list) are SystemErrors: they say what was
// attempted, on which path and why it failed, in one sentence that can go
// straight into an error box. Other errors stay inside the layer that raises
// them (engine/plist.h's NotAPropertyList becomes a SystemError where an
// Info.plist is read); anything else that escapes gets the error box's
// sentence for the unexpected.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>

#include "base/placeholders.h"

namespace vostrel {

class InstallError : public std::exception {
public:
  explicit InstallError(std::string text) : message(std::move(text)) {}
  const char* what() const noexcept override { return message.c_str(); }

  const std::string message;
};

// Raises InstallError(message). Never returns.
[[noreturn]] void fail(std::string message);

// A failed platform call, told in the catalogue's own sentence for the
// operation that failed (the cannot... members of texts::Catalogue,
// base/texts.h), such as texts::kShown.cannotCreateDirectory: {1} `path`, the
// item it was applied to, {2} the system's reason for `code`, the errno value.
// A move between two items names both, `path` and `destination`
// (cannotMoveTo); the random source and the clock name none.
class SystemError : public std::runtime_error {
public:
  SystemError(const Text<2>& cannot, const std::filesystem::path& path, int code);
  SystemError(const Text<3>& cannot, const std::filesystem::path& path, const std::filesystem::path& destination,
              int code);
  // A failure the system call did not report but the program found in what
  // it read (content that is not a property list, say): `reason` takes the
  // place of the system's text.
  SystemError(const Text<2>& cannot, const std::filesystem::path& path, int code, std::string reason);
  SystemError(const Text<1>& cannot, int code);

  // The same failure told of another name for its item: a staged file by its
  // place in the add-on once the staging directory that held it is gone.
  SystemError naming(const std::filesystem::path& item) const;

  // Empty for an operation on no item.
  const std::filesystem::path& path() const noexcept { return path_; }
  // Empty for an operation on one item or on none.
  const std::filesystem::path& destination() const noexcept { return destination_; }
  int code() const noexcept { return code_; }

private:
  std::variant<Text<1>, Text<2>, Text<3>> cannot_;
  std::filesystem::path path_;
  std::filesystem::path destination_;
  int code_;
  std::string reason_;
};

}  // namespace vostrel
