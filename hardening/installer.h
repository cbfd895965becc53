// Installations in processes of their own, for the tests that kill them in
// the middle or run two at once, and the states a Blender home may be left in.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/install_fixture.h"
#include "testsupport/support.h"

namespace vostrel::hardening {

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

  Installer(const std::filesystem::path& program, const testing::InstallSandbox& box,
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

// The add-on as a successful installation leaves it: the directory 0755 and
// the manifest's files with the bytes of the add-on sources, 0644 each.
testing::Snapshot installedTree(const std::filesystem::path& addonSources);

// A snapshot without the items at and below `prefix` (a relative path).
testing::Snapshot without(testing::Snapshot tree, const std::string& prefix);

}  // namespace vostrel::hardening
