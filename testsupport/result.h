// What one call answered, so that a table of cases can state the expected
// outcome as data: it returned, or it raised an InstallError (with its
// message), a SystemError (with its code and the item it names) or another
// error.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace vostrel::testing {

struct Result {
  enum class Kind { returned, installError, systemError, otherError };
  Kind kind = Kind::returned;
  std::string message;  // an InstallError's message, another error's what()
  int code = 0;         // a SystemError's errno
  std::optional<std::filesystem::path> errorPath;  // the item a SystemError names
};

inline Result resultOf(const std::function<void()>& call) {
  Result result;
  try {
    call();
  } catch (const InstallError& error) {
    result.kind = Result::Kind::installError;
    result.message = error.message;
  } catch (const SystemError& error) {
    result.kind = Result::Kind::systemError;
    result.message = error.what();
    result.code = error.code();
    result.errorPath = error.path();
  } catch (const std::exception& error) {
    result.kind = Result::Kind::otherError;
    result.message = error.what();
  }
  return result;
}

}  // namespace vostrel::testing
