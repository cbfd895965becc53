// An owned file descriptor: closed once, on every way out, by whoever holds
// it last. The one such type of the program (the file-system layer, its
// directory lock, the extractor's runner and the staging directory all hold
// their descriptors in it).
#pragma once

#include <unistd.h>

#include <utility>

namespace vostrel {

class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over; this one no longer closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes it now (if open), dropping the result.
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  // Closes it now and reports the result: for a written file, close is where
  // some file systems report a failed write.
  int close() { return ::close(std::exchange(fd_, -1)); }

private:
  int fd_;
};

}  // namespace vostrel
