#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/display.h"

namespace vostrel {

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool platformChosen(int argc, char** argv) {
  if (isSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  }
  return false;
}

// Qt aborts the whole process when its platform cannot start (no X server at
// DISPLAY, no compositor at WAYLAND_DISPLAY). Starting it once in a child
// tells, with Qt's own rules and fallbacks, whether a window can be shown.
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

}  // namespace

bool displayAvailable(int argc, char** argv) {
  if (!platformChosen(argc, argv) && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) return false;
  return platformStarts(argc, argv);
}

}  // namespace vostrel
