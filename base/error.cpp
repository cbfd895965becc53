#include "base/error.h"

#include <cstring>

namespace vostrel {

void fail(std::string message) { throw InstallError(std::move(message)); }

static std::string describe(const std::string& operation, const std::filesystem::path& path, int code) {
  return "无法" + operation + "“" + path.string() + "”：" + std::strerror(code);
}

SystemError::SystemError(std::string operation, const std::filesystem::path& path, int code)
    : std::runtime_error(describe(operation, path, code)),
      operation_(std::move(operation)),
      path_(path),
      code_(code) {}

}  // namespace vostrel
