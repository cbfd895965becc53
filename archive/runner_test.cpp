#include "archive/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/digest.h"
#include "archive/extractor.h"
#include "base/error.h"
#include "base/signals.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::texts::kShown;

// The failure's message with what the extractor wrote.
std::string failed(const std::string& written) { return kShown.extractionFailed(written); }

// An executable shell script in `dir`.
std::string script(const TempDir& dir, const std::string& body) {
  static int counter = 0;
  const fs::path file = dir / ("program" + std::to_string(++counter));
  testing::writeFileWithParents(file, "#!/bin/sh\n" + body + "\n");
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return file.string();
}

// "" when the program succeeded, else the InstallError's message. A launch
// error escapes, as it must never be mistaken for either.
std::string outcome(const std::string& path, const std::vector<std::string>& arguments = {}) {
  try {
    run(path, arguments);
    return "";
  } catch (const InstallError& error) {
    return error.message;
  }
}

TEST(Run, TurnsAnUnsuccessfulExitIntoTheFailureMessage) {
  struct Case {
    const char* what;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"text on stderr and exit 0", "printf 'only a warning\\n' >&2; exit 0", ""},
      {"x and a newline, exit 1", "printf 'x\\n' >&2; exit 1", failed("x\n")},
      {"nothing, exit 2", "exit 2", failed("")},
      {"exit 255", "printf 'last' >&2; exit 255", failed("last")},
      {"the byte 0xFF", "printf '\\377' >&2; exit 1", failed(kShown.extractorOutputUnreadable())},
      {"text kept whole, spaces and newlines included", "printf '  \u00e9chec : \u00e9criture \\n\\n' >&2; exit 1",
       failed("  \u00e9chec : \u00e9criture \n\n")},
      {"more than 64 KiB", "head -c 200000 /dev/zero | tr '\\000' 'e' >&2; exit 3", failed(std::string(200000, 'e'))},
      {"killed by a signal", "kill -KILL $$", failed(kShown.extractorEndedBySignal("SIGKILL"))},
      {"ended by a signal after writing", "printf 'partial' >&2; kill -TERM $$",
       failed(kShown.extractorEndedBySignal("SIGTERM") + "\npartial")},
      {"a crash", "ulimit -c 0; kill -SEGV $$", failed(kShown.extractorEndedBySignal("SIGSEGV"))},
      {"standard output is not taken for the error", "echo on-stdout; exit 1", failed("")},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(script(dir, c.body)), c.expected);
  }
}

TEST(Run, PassesTheArgumentsOneByOneWithoutAShell) {
  TempDir dir;
  const std::string program = script(dir, R"(printf '<%s>' "$0" >&2; for a in "$@"; do printf '[%s]' "$a" >&2; done; exit 1)");
  const std::vector<std::string> arguments = {"a b", "*", "$HOME", "", "'q'", "; echo injected", "\\n"};
  EXPECT_EQ(outcome(program, arguments), failed("<") + program + ">[a b][*][$HOME][]['q'][; echo injected][\\n]");
}

TEST(Run, LeavesStandardOutputWhereTheCallersGoes) {
  TempDir dir;
  const std::string program = script(dir, "echo to-stdout; exit 0");
  const fs::path captured = dir / "stdout";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(saved, 0);
  ASSERT_GE(file, 0);
  dup2(file, STDOUT_FILENO);
  close(file);
  const std::string result = outcome(program);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(result, "");
  EXPECT_EQ(testing::readWholeFile(captured), "to-stdout\n");
}

TEST(Run, AProgramThatCannotStartIsASystemErrorNamingItsPath) {
  TempDir dir;
  testing::writeFileWithParents(dir / "not-executable", "#!/bin/sh\nexit 0\n");
  fs::permissions(dir / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
  testing::writeFileWithParents(dir / "no-interpreter-line", "exit 0\n");
  fs::permissions(dir / "no-interpreter-line", fs::perms::owner_all);
  const struct {
    const char* what;
    fs::path path;
  } cases[] = {
      {"a path that names no file", dir / "missing"},
      {"a file without execute permission", dir / "not-executable"},
      {"a directory", dir.path()},
      {"a file that is no program", dir / "no-interpreter-line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      run(c.path.string(), {});
      ADD_FAILURE() << "started";
    } catch (const SystemError& error) {
      const std::string message = error.what();
      EXPECT_FALSE(testing::texts::saidBy(message, kShown.extractionFailed)) << message;
      EXPECT_EQ(message, kShown.cannotStartProgram(c.path.string(), std::strerror(error.code())));
      EXPECT_EQ(error.path(), c.path);
    }
  }
}

// Sets a signal's disposition for the scope and puts the earlier one back.
class Disposition {
public:
  Disposition(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_, &action, &previous_);
  }
  ~Disposition() { sigaction(signal_, &previous_, nullptr); }
  Disposition(const Disposition&) = delete;
  Disposition& operator=(const Disposition&) = delete;

private:
  int signal_;
  struct sigaction previous_ {};
};

void (*currentHandler(int signal))(int) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

// Whoever started the installer may have left SIGCHLD ignored; the kernel
// then reaps the program itself and a plain wait finds no child at all.
TEST(Run, WaitsForTheProgramWhenSIGCHLDWasLeftIgnored) {
  TempDir dir;
  const Disposition ignored(SIGCHLD, SIG_IGN);
  EXPECT_EQ(outcome(script(dir, "exit 0")), "");
  EXPECT_EQ(outcome(script(dir, "printf 'x' >&2; exit 1")), failed("x"));
  EXPECT_EQ(outcome(script(dir, "sleep 0.1; printf 'late' >&2; exit 4")), failed("late"));
  EXPECT_EQ(currentHandler(SIGCHLD), SIG_IGN) << "the caller's setting is not back";
}

// The program starts with every signal at its default and none blocked,
// whatever the installer ignores or holds back while it installs: the
// extractor must still end with the session. Only what this process was
// started with ignored (none, unless the tests run under nohup) stays
// ignored. The program reports its own signal state from the kernel's view
// of it.
TEST(Run, StartsTheProgramWithDefaultSignalsAndAnEmptyMask) {
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc here";
  TempDir dir;
  // Read with the shell's own built-ins: a shell that starts a command (grep)
  // blocks every signal around its vfork, and a child reading the shell's
  // status meanwhile would see that passing mask.
  const std::string program = script(
      dir, "while IFS= read -r line; do case $line in SigBlk:*|SigIgn:*) echo \"$line\" >&2;; esac; done "
           "</proc/$$/status; exit 1");
  const Disposition pipeIgnored(SIGPIPE, SIG_IGN);
  const Disposition userIgnored(SIGUSR2, SIG_IGN);
  const TerminationHold hold;
  const FileSizeLimitAsError fileSizeLimit;
  sigset_t more;
  sigemptyset(&more);
  sigaddset(&more, SIGUSR1);
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &more, &before), 0);
  const std::string message = outcome(program);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // Two masks in hexadecimal, bit n-1 for signal n.
  unsigned long long blocked = ~0ULL;
  unsigned long long ignored = ~0ULL;
  ASSERT_TRUE(testing::texts::saidBy(message, kShown.extractionFailed)) << message;
  const std::size_t written = failed("").size();  // what the program wrote follows the sentence's own words
  ASSERT_EQ(std::sscanf(message.c_str() + written, "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2)
      << message;
  EXPECT_EQ(blocked, 0u);
  // glibc keeps its two internal signals (32 and 33) ignored in every program
  // it starts, and refuses to name them in a set; the 31 classic ones count.
  unsigned long long inherited = 0;
  const sigset_t atStart = ignoredAtStart();
  for (int signal = 1; signal < 32; ++signal)
    if (sigismember(&atStart, signal) == 1) inherited |= 1ULL << (signal - 1);
  EXPECT_EQ(ignored & 0x7fffffffULL, inherited) << std::hex << ignored;
}

// The installer takes a file-size limit for a failed write, but its
// extractor starts with SIGXFSZ at its default: the limit ends it, and the
// message names the signal, as the program itself cannot.
TEST(Run, AFileSizeLimitEndsTheProgramWithANamedSignal) {
  const sigset_t atStart = ignoredAtStart();
  if (sigismember(&atStart, SIGXFSZ) == 1) GTEST_SKIP() << "SIGXFSZ was ignored when the tests started";
  TempDir dir;
  const FileSizeLimitAsError fileSizeLimit;
  EXPECT_EQ(currentHandler(SIGXFSZ), SIG_IGN);
  const std::string program =
      script(dir, "ulimit -c 0; ulimit -f 1; exec dd if=/dev/zero of='" + (dir / "big").string() + "' bs=4096 count=4");
  EXPECT_EQ(outcome(program), failed(kShown.extractorEndedBySignal("SIGXFSZ")));
}

TEST(ExtractCommand, UnpacksThePayloadIntoTheDirectory) {
  TempDir dir;
  const Command command = extractCommand(VOSTREL_PAYLOAD_ZIP, dir.path());
  // The platform's own extractor: bsdtar on Linux, ditto on a Mac.
#ifdef __APPLE__
  EXPECT_EQ(fs::path(command.path).filename(), "ditto");
#else
  EXPECT_EQ(fs::path(command.path).filename(), "bsdtar");
#endif
  ASSERT_EQ(command.path, kExtractor);
  run(command.path, command.arguments);

  std::size_t items = 0;
  for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) ++items;
  EXPECT_EQ(items, manifest.size() + 1);  // the five files and their folder
  for (const auto& [key, digest] : manifest) {
    SCOPED_TRACE(key);
    EXPECT_EQ(sha(testing::readWholeFile(dir / key)), digest);
  }
}

TEST(ExtractCommand, ReportsTheExtractorsOwnComplaint) {
  TempDir dir;
  testing::writeFileWithParents(dir / "broken.zip", "PK\x03\x04 this is not an archive");
  fs::create_directory(dir / "out");
  const Command command = extractCommand(dir / "broken.zip", dir / "out");
  const std::string message = outcome(command.path, command.arguments);
  EXPECT_TRUE(testing::texts::saidBy(message, kShown.extractionFailed)) << message;
  EXPECT_NE(message, failed("")) << "the extractor said nothing";
}

}  // namespace
}  // namespace vostrel
