#include "base/error.h"

#include <cstring>

namespace vostrel {

void fail(std::string message) { throw InstallError(std::move(message)); }

SystemError::SystemError(const Text<2>& cannot, const std::filesystem::path& path, int code)
    : SystemError(cannot, path, code, std::strerror(code)) {}

SystemError::SystemError(const Text<3>& cannot, const std::filesystem::path& path,
                         const std::filesystem::path& destination, int code)
    : std::runtime_error(cannot(path.string(), destination.string(), std::strerror(code))),
      cannot_(cannot),
      path_(path),
      destination_(destination),
      code_(code),
      reason_(std::strerror(code)) {}

SystemError::SystemError(const Text<2>& cannot, const std::filesystem::path& path, int code, std::string reason)
    : std::runtime_error(cannot(path.string(), reason)),
      cannot_(cannot),
      path_(path),
      code_(code),
      reason_(std::move(reason)) {}

SystemError::SystemError(const Text<1>& cannot, int code)
    : std::runtime_error(cannot(std::strerror(code))), cannot_(cannot), code_(code), reason_(std::strerror(code)) {}

SystemError SystemError::naming(const std::filesystem::path& item) const {
  if (const auto* onOne = std::get_if<Text<2>>(&cannot_)) return SystemError(*onOne, item, code_, reason_);
  if (const auto* between = std::get_if<Text<3>>(&cannot_)) return SystemError(*between, item, destination_, code_);
  return *this;
}

}  // namespace vostrel
