// The program's top level: bind the file manager, pick the self-test mode
// from one exact argument, and own its verdict and the exit status; without
// it the command line (the dialogue by default) runs.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/fs.h"
#include "base/write.h"
#include "selftest/selftest.h"
#include "selftest/verdict.h"

int main(int argc, char** argv) {
  vostrel::fm::bind();
  // A write beyond a file-size limit (ulimit -f), to a log file that takes
  // standard error, say, then fails with EFBIG like any write error instead
  // of ending the program half-way and without a word. Programs it starts
  // get the dispositions it was started with (base/signals.h), the default
  // for SIGXFSZ included.
  ::signal(SIGXFSZ, SIG_IGN);

  const std::vector<std::string> arguments(argv, argv + argc);
  const bool selfTest = std::find(arguments.begin(), arguments.end(), "--self-test") != arguments.end();
  if (!selfTest) return vostrel::commandLine(argc, argv);

  try {
    vostrel::selfTests(arguments);
  } catch (...) {
    // One write, then out at once: the line must not interleave with anything
    // and no clean-up may print after it.
    vostrel::writeAll(STDERR_FILENO, vostrel::failureLine(std::current_exception()));
    _exit(1);
  }
  vostrel::writeAll(STDOUT_FILENO, "ALL TESTS PASSED\n");
  return 0;
}
