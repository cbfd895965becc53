// The Linux display probe: Qt's rules for the platforms it tries, held
// against the installed Qt itself, and the probe's answers for servers that
// answer, do not, or are never asked.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLibraryInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/display-linux.h"
#include "app/display.h"
#include "testsupport/process.h"
#include "testsupport/support.h"
#include "testsupport/xserver.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

// Every variable the probe or Qt's choice of platform reads.
const char* const kRead[] = {"DISPLAY",        "WAYLAND_DISPLAY", "WAYLAND_SOCKET",        "XDG_SESSION_TYPE",
                             "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH",
                             "XAUTHORITY"};

// Sets exactly `environment` among kRead for one scope (the rest of kRead
// unset), and puts the old values back.
class Variables {
public:
  explicit Variables(const Environment& environment) {
    for (const char* name : kRead) {
      const auto found = environment.find(name);
      scopes_.push_back(
          std::make_unique<testing::ScopedEnvironment>(name, found == environment.end() ? nullptr : found->second.c_str()));
    }
    for (const auto& [name, value] : environment)
      if (std::find(std::begin(kRead), std::end(kRead), name) == std::end(kRead))
        scopes_.push_back(std::make_unique<testing::ScopedEnvironment>(name, value.c_str()));
  }

private:
  std::vector<std::unique_ptr<testing::ScopedEnvironment>> scopes_;
};

Variable from(const Environment& environment) {
  return [environment](const char* name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
}

struct Case {
  const char* what;
  std::vector<std::string> arguments;
  Environment environment;
  std::vector<std::string> platforms;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> rows = {
      {"nothing set", {"app"}, {}, {"xcb"}},
      {"an X session", {"app"}, {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, {"xcb"}},
      {"WAYLAND_DISPLAY", {"app"}, {{"WAYLAND_DISPLAY", "wayland-0"}}, {"wayland", "xcb"}},
      {"WAYLAND_DISPLAY set but empty", {"app"}, {{"WAYLAND_DISPLAY", ""}}, {"wayland", "xcb"}},
      {"a Wayland session", {"app"}, {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, {"wayland", "xcb"}},
      {"a Wayland session on GNOME",
       {"app"},
       {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
       {"wayland", "xcb"}},
      {"QT_QPA_PLATFORM", {"app"}, {{"QT_QPA_PLATFORM", "offscreen"}, {"WAYLAND_DISPLAY", "w"}}, {"offscreen"}},
      {"QT_QPA_PLATFORM empty", {"app"}, {{"QT_QPA_PLATFORM", ""}}, {"xcb"}},
      {"a list with options and capitals",
       {"app"},
       {{"QT_QPA_PLATFORM", "Wayland-EGL:scale=2;;xcb:x=1"}},
       {"wayland-egl", "xcb"}},
      {"-platform wins", {"app", "-platform", "minimal"}, {{"QT_QPA_PLATFORM", "xcb"}}, {"minimal"}},
      {"--platform too", {"app", "--platform", "offscreen;xcb"}, {}, {"offscreen", "xcb"}},
      {"-platform without a value", {"app", "-platform"}, {}, {"xcb"}},
  };
  return rows;
}

TEST(QtPlatforms, TheListQtTries) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qtPlatforms(c.arguments, from(c.environment)), c.platforms);
  }
}

// What the installed Qt says it tries ("init_platform called with
// pluginNamesWithArguments "..."" with qt.qpa.plugin logging), from a child
// that starts a QGuiApplication with these arguments and variables.
std::string qtsOwnList(const Case& c) {
  const testing::UnservedDisplay nowhere;
  int ends[2];
  if (::pipe(ends) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[1], STDERR_FILENO);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    for (const char* name : kRead) ::unsetenv(name);
    for (const auto& [name, value] : c.environment) ::setenv(name.c_str(), value.c_str(), 1);
    // Qt's list does not depend on DISPLAY's value; the one nobody serves
    // keeps the child off every real server.
    ::setenv("DISPLAY", nowhere.name().c_str(), 1);
    ::setenv("QT_LOGGING_RULES", "qt.qpa.plugin=true", 1);
    std::vector<char*> argv;
    for (const std::string& argument : c.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int argc = static_cast<int>(c.arguments.size());
    QGuiApplication application(argc, argv.data());
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  const std::string marker = "pluginNamesWithArguments \"";
  const std::size_t at = said.find(marker);
  if (at == std::string::npos) return "(not said)\n" + said;
  const std::size_t start = at + marker.size();
  return said.substr(start, said.find('"', start) - start);
}

TEST(QtPlatforms, AgreeWithTheInstalledQt) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    std::string joined;
    for (const std::string& platform : qtPlatforms(c.arguments, from(c.environment)))
      joined += (joined.empty() ? "" : ";") + platform;
    // Qt's list keeps options and letter case; the names are what counts.
    std::string own;
    for (const std::string& platform : qtPlatforms({"app", "-platform", qtsOwnList(c)}, from({})))
      own += (own.empty() ? "" : ";") + platform;
    EXPECT_EQ(joined, own);
  }
}

// A listening socket at `path`: a compositor as far as a connection goes.
class Listener {
public:
  explicit Listener(const fs::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool listening() const { return listening_; }

private:
  int fd_ = -1;
  bool listening_ = false;
};

std::optional<std::string> probe(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return whyNoDisplay(static_cast<int>(arguments.size()), argv.data());
}

TEST(DisplayProbe, NoServerAnswersNoWindow) {
  testing::TempDir runtime;
  const testing::UnservedDisplay nowhere;
  const std::string unserved = nowhere.name();
  const struct Row {
    const char* what;
    Environment environment;
  } rows[] = {
      {"nothing set", {}},
      {"DISPLAY names no server", {{"DISPLAY", unserved}}},
      {"DISPLAY empty", {{"DISPLAY", ""}}},
      {"WAYLAND_DISPLAY names no compositor", {{"WAYLAND_DISPLAY", "nowhere"}, {"XDG_RUNTIME_DIR", runtime.path()}}},
      {"WAYLAND_DISPLAY without XDG_RUNTIME_DIR", {{"WAYLAND_DISPLAY", "wayland-0"}}},
      {"a Wayland session, no compositor, no X server", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", unserved}}},
      {"a handed-over socket that is not open", {{"WAYLAND_SOCKET", "987"}}},
      {"xcb asked for, no server", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", unserved}}},
      {"only list entries without servers", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", unserved}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Variables scope(row.environment);
    const std::optional<std::string> why = probe({"vostrel-installer"});
    ASSERT_TRUE(why.has_value());
    EXPECT_EQ(why->find("(no display: DISPLAY or WAYLAND_DISPLAY"), why->find("(no display")) << *why;
    EXPECT_EQ(why->back(), '\n');
  }
}

// Platforms no server decides are Qt's own to judge, with its fallbacks.
TEST(DisplayProbe, OtherPlatformsAreAskedOfQt) {
  const testing::UnservedDisplay nowhere;
  const std::string unserved = nowhere.name();
  const struct Row {
    const char* what;
    std::vector<std::string> arguments;
    Environment environment;
  } rows[] = {
      {"offscreen", {"app"}, {{"QT_QPA_PLATFORM", "offscreen"}}},
      {"after a compositor that does not answer", {"app"}, {{"QT_QPA_PLATFORM", "wayland;offscreen"}}},
      {"after an X server that does not answer", {"app"}, {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", unserved}}},
      {"chosen by argument", {"app", "-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", unserved}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Variables scope(row.environment);
    EXPECT_EQ(probe(row.arguments), std::nullopt);
  }
  const Variables scope(Environment{{"QT_QPA_PLATFORM", "no-such-platform"}});
  EXPECT_NE(probe({"app"}), std::nullopt) << "a platform Qt cannot load";
}

// A compositor that accepts the connection is no window when Qt has no
// Wayland plugin: Qt passes over it to xcb, which has no server here.
TEST(DisplayProbe, ACompositorWithoutQtsPluginIsNoWindow) {
  const std::string plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/";
  if (fs::exists(plugins + "libqwayland-generic.so")) GTEST_SKIP() << "Qt's Wayland plugin is installed here";
  testing::TempDir runtime;
  const testing::UnservedDisplay nowhere;
  const std::string unserved = nowhere.name();
  const Listener compositor(runtime / "wayland-test");
  ASSERT_TRUE(compositor.listening());
  const Variables scope(Environment{{"WAYLAND_DISPLAY", "wayland-test"}, {"XDG_RUNTIME_DIR", runtime.path()}, {"DISPLAY", unserved}});
  EXPECT_NE(probe({"app"}), std::nullopt);
}

// The display number the no-server tests use stays unserved while held: a
// real X server started on it gives up, whether it takes the lock file
// first (as servers given a number do) or only the socket (-nolock, as
// servers that pick their own number with -displayfd do), and a client's
// connection fails. Two held at once are two numbers.
TEST(UnservedDisplay, NoServerStartsOrAnswersThere) {
  const testing::UnservedDisplay nowhere, another;
  EXPECT_NE(nowhere.name(), another.name());
  {
    const Variables scope(Environment{{"DISPLAY", nowhere.name()}});
    EXPECT_NE(probe({"app"}), std::nullopt) << "a client reached a server at " << nowhere.name();
  }
  std::optional<fs::path> xvfb;
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (::access((fs::path(folder) / "Xvfb").c_str(), X_OK) == 0) xvfb = fs::path(folder) / "Xvfb";
  if (!xvfb) GTEST_SKIP() << "no Xvfb (scripts/setup.sh --tests installs xvfb)";
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"-nolock"}}) {
    std::vector<std::string> argv{"/usr/bin/timeout", "20", xvfb->string(), nowhere.name(), "-nolisten", "tcp"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    SCOPED_TRACE(extra.empty() ? "Xvfb " + nowhere.name() : "Xvfb " + nowhere.name() + " -nolock");
    const testing::Outcome outcome = testing::execute(argv);
    EXPECT_NE(outcome.status, 124) << "the server ran on a held display";
    EXPECT_NE(outcome.status, 0) << outcome.err;
  }
}

// The tests' own X server (testsupport/xserver.h): two at once are on two
// numbers, each answers there, and each is gone, its process ended and
// reaped, with its object.
TEST(XServer, EachOnANumberOfItsOwnAndGoneWithItsObject) {
  std::vector<pid_t> processes;
  {
    const testing::XServer one("640x480x24"), two("640x480x24");
    if (one.display().empty()) GTEST_SKIP() << "Xvfb did not start (scripts/setup.sh --tests installs xvfb)";
    ASSERT_FALSE(two.display().empty());
    EXPECT_NE(one.display(), two.display());
    for (const testing::XServer* server : {&one, &two}) {
      SCOPED_TRACE(server->display());
      EXPECT_EQ(server->display(), ":" + server->number());
      const Variables scope(Environment{{"DISPLAY", server->display()}});
      EXPECT_EQ(probe({"app"}), std::nullopt) << "the server does not answer";
      processes.push_back(server->process());
    }
  }
  for (const pid_t process : processes) {
    EXPECT_GT(process, 0);
    EXPECT_EQ(::kill(process, 0), -1) << "the server " << process << " outlived its object";
    EXPECT_EQ(errno, ESRCH);
  }
}

// Under a real X server of the test's own (it runs in
// testsupport/with_xvfb.sh): the server answers, for the display Qt would
// use, and only with the authorisation it asks for.
TEST(DisplayProbe, AnXServerThatAnswers) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X server (run under testsupport/with_xvfb.sh)";
  const testing::UnservedDisplay nowhere;
  const std::string unserved = nowhere.name();
  const std::string server = display;
  const char* authority = std::getenv("XAUTHORITY");
  Environment session{{"DISPLAY", server}};
  if (authority != nullptr) session["XAUTHORITY"] = authority;
  {
    const Variables scope(session);
    EXPECT_EQ(probe({"app"}), std::nullopt);
  }
  {
    const Variables scope(Environment{{"DISPLAY", unserved}, {"XAUTHORITY", authority == nullptr ? "" : authority}});
    EXPECT_EQ(probe({"app", "-display", server}), std::nullopt) << "-display names the server";
  }
  if (authority != nullptr) {
    const Variables scope(Environment{{"DISPLAY", server}, {"XAUTHORITY", "/dev/null"}});
    EXPECT_NE(probe({"app"}), std::nullopt) << "a server that refuses us is no window";
  }
}

}  // namespace
}  // namespace vostrel
