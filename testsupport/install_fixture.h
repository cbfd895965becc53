// A throw-away world to install the add-on into: a fake home, a fake Blender
// application, a private temporary directory that TMPDIR names while the
// sandbox lives, and a copy of the real payload archive. The process umask is
// 077 meanwhile, so every permission the installer promises has to be set
// exactly rather than inherited.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/version.h"
#include "engine/engine.h"
#include "testsupport/messages.h"
#include "testsupport/plist.h"
#include "testsupport/support.h"

namespace vostrel::testing {

class InstallSandbox {
public:
  explicit InstallSandbox(const std::filesystem::path& builtPayload) : umask_(::umask(077)) {
    if (const char* value = std::getenv("TMPDIR")) savedTemporary_ = value;
    std::filesystem::create_directory(home);
    std::filesystem::create_directory(temporary_);
    put(payload, slurp(builtPayload));
    useTemporaryDirectory(temporary_);
  }

  ~InstallSandbox() {
    if (savedTemporary_)
      ::setenv("TMPDIR", savedTemporary_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    ::umask(umask_);
  }

  InstallSandbox(const InstallSandbox&) = delete;
  InstallSandbox& operator=(const InstallSandbox&) = delete;

  TempDir dir;
  const std::filesystem::path home = dir / "home";
  const std::filesystem::path app = dir / "Blender.app";
  const std::filesystem::path payload = dir / kPayloadFileName;
  const Engine engine{home, app};

  // The folder TMPDIR names now; the installer stages below it.
  const std::filesystem::path& temporary() const { return temporary_; }
  void useTemporaryDirectory(const std::filesystem::path& folder) {
    temporary_ = folder;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }

  std::filesystem::path root(const std::string& version = "5.2") const { return engine.base() / version; }
  std::filesystem::path addons() const { return root() / "scripts" / "addons"; }
  std::filesystem::path addon() const { return addons() / "vostrel"; }
  std::filesystem::path backups() const { return root() / "vostrel_backups"; }
  Target target(const std::string& version = "5.2") const { return {version, root(version), texts::kUser}; }

  // A user directory for `version`, as Blender leaves it after a first start.
  void makeVersion(const std::string& version = "5.2") const {
    std::filesystem::create_directories(root(version) / "config");
  }

  // The application bundle, its Info.plist saying `version`.
  void makeApplication(const std::string& version) const { put(app / "Contents" / "Info.plist", infoPlist(version)); }

  // An earlier copy of the add-on, identified by its __init__.py, with a file
  // (old.txt) and a folder that the new copy does not have, next to another
  // add-on that no installation may touch.
  void makeOldAddon() const {
    makeVersion();
    put(addon() / "__init__.py",
        "bl_info = {\n"
        "    \"name\": \"Vostrel\",\n"
        "    \"author\": \"Vostrel\",\n"
        "    \"version\": (0, 2, 0),\n"
        "}\n");
    put(addon() / "old.txt", "only the old version has this\n");
    put(addon() / "presets" / "studio.json", "{\"light\": 3}\n");
    put(addons() / "sibling" / "__init__.py", "bl_info = {\"name\": \"Sibling\"}\n");
  }

  // The entries of the backup folder; none when the folder does not exist.
  std::vector<std::filesystem::path> backupEntries() const {
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(backups(), ec))) return entries;
    for (const auto& entry : std::filesystem::directory_iterator(backups())) entries.push_back(entry.path());
    return entries;
  }

  // Stages from now on in a fresh folder of /dev/shm, a tmpfs, as /tmp is on
  // many systems: the staged add-on then has to be copied into place rather
  // than renamed. Returns why not when /dev/shm is missing or on the
  // sandbox's own file system; nothing changes then.
  std::optional<std::string> stageOnAnotherFileSystem() {
    std::optional<TempDir> other = folderOnAnotherFileSystem(dir.path());
    if (!other) return "/dev/shm is missing or on the same file system as " + dir.path().string();
    elsewhere_.emplace(std::move(*other));
    useTemporaryDirectory(elsewhere_->path());
    return std::nullopt;
  }

  // Staging directories left in the temporary directory.
  std::vector<std::filesystem::path> stagingLeft() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(temporary_))
      if (entry.path().filename().string().starts_with("Vostrel-stage-")) found.push_back(entry.path());
    return found;
  }

private:
  mode_t umask_;
  std::optional<std::string> savedTemporary_;
  std::filesystem::path temporary_ = dir / "tmp";
  std::optional<TempDir> elsewhere_;  // the staging folder on another file system
};

}  // namespace vostrel::testing
