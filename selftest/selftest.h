// The self-test mode: the real engine run against throw-away fixtures.
#pragma once

#include <string>
#include <vector>

namespace vostrel {

// `arguments` is the whole command line, program path included. Reads the
// fixture folder after the first "--fixtures", makes a sandbox in it, runs
// every scenario in order writing "PASS: <check>" to standard output as each
// check passes, and removes the sandbox on every way out. Throws the first
// failure: an InstallError named after the failed check, or the error of a
// step that had to succeed.
void selfTests(const std::vector<std::string>& arguments);

}  // namespace vostrel
