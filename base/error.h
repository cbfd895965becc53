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

namespace vostrel {

class InstallError : public std::exception {
public:
  explicit InstallError(std::string text) : message(std::move(text)) {}
  const char* what() const noexcept override { return message.c_str(); }

  const std::string message;
};

// Raises InstallError(message). Never returns.
[[noreturn]] void fail(std::string message);

// A failed platform call: `operation` is what was attempted, one of the
// phrases texts::attempt (base/texts.h) such as texts::attempt::kCreateDirectory,
// `path` the item it was applied to, `code` the errno value. what() is
// texts::kFailedOn with the operation, the path and the system's reason.
// An operation between two items (a move) names both, `path` and
// `destination`: texts::kFailedBetween.
class SystemError : public std::runtime_error {
public:
  SystemError(std::string operation, const std::filesystem::path& path, int code);
  SystemError(std::string operation, const std::filesystem::path& path, const std::filesystem::path& destination,
              int code);
  // A failure the system call did not report but the program found in what
  // it read (content that is not a property list, say): `reason` takes the
  // place of the system's text.
  SystemError(std::string operation, const std::filesystem::path& path, int code, const std::string& reason);
  // A failed call that concerns no item (the system's random source, the
  // clock): texts::kFailed.
  SystemError(std::string operation, int code);

  const std::string& operation() const noexcept { return operation_; }
  // Empty for an operation on no item.
  const std::filesystem::path& path() const noexcept { return path_; }
  // Empty for an operation on one item or on none.
  const std::filesystem::path& destination() const noexcept { return destination_; }
  int code() const noexcept { return code_; }

private:
  std::string operation_;
  std::filesystem::path path_;
  std::filesystem::path destination_;
  int code_;
};

}  // namespace vostrel
