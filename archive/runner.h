// Runs the external extractor and turns its failure into the user's message.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace vostrel {

// A program that could not be started at all (missing, not executable, ...)
// is a failed system call like any other: a SystemError "无法启动程序“<path>”：
// <reason>", which never begins with "系统解压失败：", the message only a
// program that ran and failed produces. LaunchError names the same type.
using LaunchError = SystemError;

// Starts `path` directly with `arguments` (no shell), captures its standard
// error and waits for it. Returns when it exited with status 0; otherwise throws
// InstallError "系统解压失败：" + its standard error (or "未知错误" when that is
// not UTF-8). Throws SystemError when it cannot be started.
void run(const std::string& path, const std::vector<std::string>& arguments);

// What differs per system lives in runner-linux.cpp and runner-macos.cpp.

// The platform's extractor, the one place that chooses the tool:
// /usr/bin/bsdtar on Linux, /usr/bin/ditto on macOS.
extern const char* const kExtractor;

// The extractor's command line: unpack `archive` into `directory`, with the
// platform extractor's arguments (bsdtar -x ... -C directory, ditto -x -k
// archive directory; the directory always comes last). `program` is what
// runs them: the platform's tool unless a test puts a stand-in in its place.
struct Command {
  std::string path;
  std::vector<std::string> arguments;
};
Command extractCommand(const std::filesystem::path& archive, const std::filesystem::path& directory,
                       const std::filesystem::path& program = kExtractor);

// Makes a pipe whose two ends close on exec: ends[0] reads, ends[1] writes.
// 0, or the errno value that says why there is none.
int closeOnExecPipe(int (&ends)[2]);

}  // namespace vostrel
