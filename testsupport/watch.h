// Events in folders as they happen (inotify), so that a test can act at the
// very step an installation in another process has reached. Linux only.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace vostrel::testing {

class Watch {
public:
  Watch() : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0) throw std::runtime_error("inotify_init1");
  }
  ~Watch() { ::close(fd_); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void add(const std::filesystem::path& item, std::uint32_t mask) {
    if (::inotify_add_watch(fd_, item.c_str(), mask) < 0) throw std::runtime_error("inotify_add_watch " + item.string());
  }

  // Waits for an event whose mask and name `match` accepts; false when none
  // came within 20 seconds.
  bool waitFor(const std::function<bool(std::uint32_t, const std::string&)>& match) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    alignas(inotify_event) char buffer[8192];
    while (std::chrono::steady_clock::now() < deadline) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0) {
        pollfd ready{fd_, POLLIN, 0};
        ::poll(&ready, 1, 100);
        continue;
      }
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (match(event->mask, event->len > 0 ? std::string(event->name) : std::string())) return true;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return false;
  }

private:
  int fd_;
};

}  // namespace vostrel::testing
