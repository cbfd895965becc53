#include "testsupport/extraction_hook.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vostrel::testing {

bool ExtractionHook::available() {
  const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

ExtractionHook::ExtractionHook(const std::filesystem::path& file, Action action) : action_(std::move(action)) {
  // Opened before the mark, so that rewriting the file from the listener
  // raises no event the listener would have to answer itself.
  writer_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  notify_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
  if (writer_ < 0 || notify_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
      ::fanotify_mark(notify_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0)
    throw std::runtime_error("cannot watch " + file.string());
  listener_ = std::thread([this] { listen(); });
}

ExtractionHook::~ExtractionHook() {
  stop();
  for (int fd : {writer_, notify_, stop_[0], stop_[1]}) ::close(fd);
}

void ExtractionHook::stop() {
  if (!listener_.joinable()) return;
  const char signal = 0;
  (void)!::write(stop_[1], &signal, 1);
  listener_.join();
}

void ExtractionHook::listen() {
  for (;;) {
    pollfd watched[2] = {{notify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    alignas(fanotify_event_metadata) char buffer[4096];
    ssize_t length = ::read(notify_, buffer, sizeof buffer);
    if (length <= 0) continue;
    auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
    for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
      if (event->pid != ::getpid() && !fired_) react();
      fanotify_response answer{event->fd, FAN_ALLOW};
      (void)!::write(notify_, &answer, sizeof answer);
      ::close(event->fd);
    }
  }
}

void ExtractionHook::react() {
  fired_ = true;
  try {
    if (const std::optional<std::string> content = action_()) {
      if (::ftruncate(writer_, 0) != 0 ||
          ::pwrite(writer_, content->data(), content->size(), 0) != static_cast<ssize_t>(content->size()))
        problem_ = "cannot rewrite the payload";
    }
  } catch (const std::exception& error) {
    problem_ = error.what();
  }
}

}  // namespace vostrel::testing
