// What one call answered, so that a table of cases can state the expected
// outcome as data: it returned, or it raised an InstallError (with its
// message), a SystemError (with its code and the item it names) or another
// error; and the one check of an answer against what a case expects.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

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

// What a case expects of one call: how it ended and, where given, the exact
// message, the SystemError's code and the item it names. An empty message, a
// zero code and no item are not checked.
struct Expected {
  Expected(Result::Kind how, std::string text = {}, int error = 0,
           std::optional<std::filesystem::path> item = std::nullopt)
      : kind(how), message(std::move(text)), code(error), errorPath(std::move(item)) {}

  Result::Kind kind;
  std::string message;
  int code;
  std::optional<std::filesystem::path> errorPath;
};

inline const char* nameOf(Result::Kind kind) {
  switch (kind) {
    case Result::Kind::returned: return "returned";
    case Result::Kind::installError: return "an InstallError";
    case Result::Kind::systemError: return "a SystemError";
    case Result::Kind::otherError: return "another error";
  }
  return "?";
}

// EXPECT_TRUE(matches(result, {Result::Kind::installError, kNotDetected}))
inline ::testing::AssertionResult matches(const Result& result, const Expected& expected) {
  std::string wrong;
  if (result.kind != expected.kind)
    wrong += std::string(nameOf(result.kind)) + " instead of " + nameOf(expected.kind) + "; ";
  if (!expected.message.empty() && result.message != expected.message)
    wrong += "the message is not \"" + expected.message + "\"; ";
  if (expected.code != 0 && result.code != expected.code)
    wrong += "code " + std::to_string(result.code) + " instead of " + std::to_string(expected.code) + "; ";
  if (expected.errorPath && result.errorPath != expected.errorPath)
    wrong += "it names " + (result.errorPath ? result.errorPath->string() : std::string("nothing")) +
             " instead of " + expected.errorPath->string() + "; ";
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << "answered: " << result.message;
}

}  // namespace vostrel::testing
