// Installations in processes of their own (vostrel-install-once), for the
// tests that kill them in the middle, send them signals or run two at once.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/install_fixture.h"

namespace vostrel::testing {

// One run of vostrel-install-once into the sandbox's version 5.2, in its own
// process group so that a kill reaches the extractor too. With a gate (the
// two ends of a pipe) it waits until the gate's write end is closed
// everywhere, so that several runs can be let go at the same instant.
class Installer {
public:
  struct Gate {
    int read = -1;
    int write = -1;
  };
  struct Ending {
    int status = -1;  // exit status, -1 when a signal ended it
    int signal = 0;
    std::string err;  // what it wrote to standard error
  };

  // The build's vostrel-install-once, or `program`.
  explicit Installer(const InstallSandbox& box, std::optional<Gate> gate = std::nullopt);
  Installer(const std::filesystem::path& program, const InstallSandbox& box,
            std::optional<Gate> gate = std::nullopt);
  ~Installer();
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // SIGKILL to the whole group: the installer and its extractor die as in a
  // power cut, without any code of theirs running.
  void kill();
  // Waits for the installer; call once.
  Ending wait();
  // The installer's process, which also leads its group.
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  std::filesystem::path errors_;
};

}  // namespace vostrel::testing
