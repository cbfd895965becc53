// Whether a window can be shown, told without starting Qt: by asking the X
// server or the compositor that Qt would use whether it answers. Starting
// Qt's platform once more in a child, as a way to find out, cost about half
// again the time to the first box; a connection that is made and closed
// costs a few milliseconds. Qt itself is asked only for the platforms no
// server decides (offscreen, minimal, eglfs, vnc...) and where plugins come
// from folders of the user's choice.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QLibraryInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/display-linux.h"
#include "app/display.h"
#include "base/texts.h"

namespace vostrel {

namespace {

// The platforms a server decides, with the file of Qt's plugin for each.
const std::map<std::string, std::string> kServerPlatforms = {
    {"xcb", "libqxcb.so"},
    {"wayland", "libqwayland-generic.so"},
    {"wayland-egl", "libqwayland-egl.so"},
};

std::optional<std::string> environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The value after `option` ("-x" or "--x") in the arguments, the last one
// given winning, as in Qt's own reading of them.
std::optional<std::string> option(const std::vector<std::string>& arguments, const std::string& name) {
  std::optional<std::string> value;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    if (argument.rfind("--", 0) == 0) argument.erase(0, 1);
    if (argument == name && i + 1 < arguments.size()) value = arguments[++i];
  }
  return value;
}

// The X server at `display` (nothing: $DISPLAY) completes the connection
// setup, authorisation ($XAUTHORITY) included, as Qt's xcb platform needs.
bool xServerAnswers(const std::optional<std::string>& display) {
  xcb_connection_t* connection = xcb_connect(display ? display->c_str() : nullptr, nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

// The compositor libwayland-client would connect Qt to accepts a
// connection: the socket handed over in WAYLAND_SOCKET, or WAYLAND_DISPLAY
// ("wayland-0" when unset) below XDG_RUNTIME_DIR, or that path itself when
// it is absolute. A handed-over socket is only looked at: it can be used
// once, and that once is Qt's.
bool compositorAnswers() {
  if (const std::optional<std::string> handed = environmentVariable("WAYLAND_SOCKET")) {
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(handed->c_str(), &end, 10);
    if (errno != 0 || end == handed->c_str() || *end != '\0' || fd < 0 || fd > 65535) return false;
    return ::fcntl(static_cast<int>(fd), F_GETFD) != -1;
  }
  const std::string name = environmentVariable("WAYLAND_DISPLAY").value_or("wayland-0");
  std::string path = name;
  if (name.empty() || name.front() != '/') {
    const std::optional<std::string> runtime = environmentVariable("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty() || runtime->front() != '/') return false;
    path = *runtime + "/" + name;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const bool answers = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return answers;
}

// Whether plugins may come from folders Qt is told of at run time, where a
// file's presence in Qt's own folder says nothing.
bool pluginFoldersChosen(const std::vector<std::string>& arguments) {
  for (const char* name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"}) {
    if (!environmentVariable(name).value_or("").empty()) return true;
  }
  return option(arguments, "-platformpluginpath").has_value();
}

bool pluginInstalled(const std::string& file) {
  const std::string folder = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/";
  struct stat info {};
  return ::stat((folder + file).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Qt aborts the whole process when its platform cannot start. Starting it
// once in a child tells, with Qt's own rules and fallbacks, whether a window
// can be shown.
bool platformStarts(int argc, char** argv) {
  const pid_t child = fork();
  if (child < 0) return true;  // cannot tell: let Qt try for real
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    QGuiApplication probe(argc, argv);
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return true;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool displayReachable(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  for (const std::string& platform : qtPlatforms(arguments, environmentVariable)) {
    const auto known = kServerPlatforms.find(platform);
    if (known == kServerPlatforms.end()) return platformStarts(argc, argv);
    const bool answers = platform == "xcb" ? xServerAnswers(option(arguments, "-display")) : compositorAnswers();
    // Qt passes over a platform it cannot start, and over one whose plugin
    // is not installed, to the next in its list.
    if (!answers) continue;
    if (pluginFoldersChosen(arguments)) return platformStarts(argc, argv);
    if (pluginInstalled(known->second)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> qtPlatforms(const std::vector<std::string>& arguments, const Variable& variable) {
  std::string list = "xcb";
  if (variable("WAYLAND_DISPLAY") || variable("XDG_SESSION_TYPE") == "wayland") list = "wayland;xcb";
  if (const std::optional<std::string> chosen = variable("QT_QPA_PLATFORM"); chosen && !chosen->empty()) list = *chosen;
  if (const std::optional<std::string> chosen = option(arguments, "-platform")) list = *chosen;

  std::vector<std::string> platforms;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    // "name:option:option", empty parts left out; an entry of nothing but
    // colons is passed over.
    const std::string entry = list.substr(start, end - start);
    const std::size_t first = entry.find_first_not_of(':');
    if (first != std::string::npos) platforms.push_back(lowered(entry.substr(first, entry.find(':', first) - first)));
    start = end + 1;
  }
  return platforms;
}

std::optional<std::string> whyNoDisplay(int argc, char** argv) {
  if (displayReachable(argc, argv)) return std::nullopt;
  return noDisplayLine();
}

std::string noDisplayLine() {
  return texts::kShown.noDisplay(texts::kShown.noDisplayInsteadLinux()) +
         texts::kEnglishBeside.noDisplay(texts::kEnglishBeside.noDisplayReasonLinux(),
                                         texts::kEnglishBeside.noDisplayInsteadLinux());
}

}  // namespace vostrel
