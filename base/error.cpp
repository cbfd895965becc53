#include "base/error.h"

#include <cstring>
#include <type_traits>

#include "base/texts.h"

namespace vostrel {

void fail(std::string message) { throw InstallError(std::move(message)); }

// The former phrase of a sentence, for the callers that compare the phrase
// until they compare the sentence.
static std::string formerPhrase(const std::variant<Text<1>, Text<2>, Text<3>>& cannot) {
  const std::string said = std::visit(
      [](const auto& sentence) {
        if constexpr (std::is_same_v<std::decay_t<decltype(sentence)>, Text<1>>) return sentence("\x02");
        else if constexpr (std::is_same_v<std::decay_t<decltype(sentence)>, Text<2>>) return sentence("\x01", "\x02");
        else return sentence("\x01", "\x03", "\x02");
      },
      cannot);
  namespace attempt = texts::attempt;
  for (const char* phrase :
       {attempt::kCreateDirectory, attempt::kOpenDirectory, attempt::kMove, attempt::kRemove, attempt::kReadFile,
        attempt::kWriteFile, attempt::kReadAttributes, attempt::kListDirectory, attempt::kSetPermissions,
        attempt::kCreateLink, attempt::kFindHome, attempt::kMakeRandomIdentifier, attempt::kBreakDownTime,
        attempt::kStartProgram, attempt::kAwaitProgram, attempt::kParsePropertyList, attempt::kUseTemporary,
        attempt::kPlaceAddon}) {
    if (said == texts::kFailedOn(phrase, "\x01", "\x02") || said == texts::kFailedBetween(phrase, "\x01", "\x03", "\x02") ||
        said == texts::kFailed(phrase, "\x02"))
      return phrase;
  }
  return {};
}

SystemError::SystemError(const Text<2>& cannot, const std::filesystem::path& path, int code)
    : SystemError(cannot, path, code, std::strerror(code)) {}

SystemError::SystemError(const Text<3>& cannot, const std::filesystem::path& path,
                         const std::filesystem::path& destination, int code)
    : std::runtime_error(cannot(path.string(), destination.string(), std::strerror(code))),
      cannot_(cannot),
      path_(path),
      destination_(destination),
      code_(code),
      reason_(std::strerror(code)),
      operation_(formerPhrase(cannot_)) {}

SystemError::SystemError(const Text<2>& cannot, const std::filesystem::path& path, int code, std::string reason)
    : std::runtime_error(cannot(path.string(), reason)),
      cannot_(cannot),
      path_(path),
      code_(code),
      reason_(std::move(reason)),
      operation_(formerPhrase(cannot_)) {}

SystemError::SystemError(const Text<1>& cannot, int code)
    : std::runtime_error(cannot(std::strerror(code))),
      cannot_(cannot),
      code_(code),
      reason_(std::strerror(code)),
      operation_(formerPhrase(cannot_)) {}

SystemError SystemError::naming(const std::filesystem::path& item) const {
  if (const auto* onOne = std::get_if<Text<2>>(&cannot_)) return SystemError(*onOne, item, code_, reason_);
  if (const auto* between = std::get_if<Text<3>>(&cannot_)) return SystemError(*between, item, destination_, code_);
  return *this;
}

static std::string describe(const std::string& operation, const std::filesystem::path& path,
                            const std::filesystem::path& destination, const std::string& reason) {
  if (destination.empty()) return texts::kFailedOn(operation, path.string(), reason);
  return texts::kFailedBetween(operation, path.string(), destination.string(), reason);
}

SystemError::SystemError(const char* operation, const std::filesystem::path& path, int code)
    : SystemError(operation, path, {}, code) {}

SystemError::SystemError(const std::string& operation, const std::filesystem::path& path, int code)
    : SystemError(operation.c_str(), path, {}, code) {}

SystemError::SystemError(const char* operation, const std::filesystem::path& path,
                         const std::filesystem::path& destination, int code)
    : std::runtime_error(describe(operation, path, destination, std::strerror(code))),
      cannot_(texts::kShown.cannotBreakDownTime),
      path_(path),
      destination_(destination),
      code_(code),
      operation_(operation) {}

SystemError::SystemError(const char* operation, const std::filesystem::path& path, int code,
                         const std::string& reason)
    : std::runtime_error(describe(operation, path, {}, reason)),
      cannot_(texts::kShown.cannotBreakDownTime),
      path_(path),
      code_(code),
      operation_(operation) {}

SystemError::SystemError(const char* operation, int code)
    : std::runtime_error(texts::kFailed(operation, std::strerror(code))),
      cannot_(texts::kShown.cannotBreakDownTime),
      code_(code),
      operation_(operation) {}

}  // namespace vostrel
