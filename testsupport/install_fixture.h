// Throw-away worlds for the engine. BlenderHome is a fake home and a fake
// Blender application in a private folder, with the places the add-on and
// its backups go and the states a user's Blender folders may be in.
// InstallSandbox adds what an installation needs: a private temporary
// directory that TMPDIR names while the sandbox lives, a copy of the real
// payload archive, and a process umask of 077 meanwhile, so that every
// permission the installer promises has to be set exactly rather than
// inherited.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/version.h"
#include "engine/engine.h"
#include "testsupport/result.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel::testing {

// The __init__.py of an earlier copy of the add-on: it identifies the folder
// as this add-on's.
inline constexpr const char* kIdentifyingInit =
    "bl_info = {\n"
    "    \"name\": \"Vostrel\",\n"
    "    \"author\": \"Vostrel\",\n"
    "    \"version\": (0, 2, 0),\n"
    "    \"blender\": (5, 2, 0),\n"
    "}\n";

// The add-on as a successful installation leaves it: the folder 0755 and the
// manifest's files with the bytes of the add-on sources in `addonSources`,
// 0644 each. Throws when the sources differ from the built payload.
Snapshot installedTree(const std::filesystem::path& addonSources);
// The same from the add-on sources of this build.
Snapshot installedTree();

// Where an earlier add-on is after an installation: whole in its place, in
// how many backup entries whole, and which other entries the backup folder
// holds.
struct Whereabouts {
  bool inPlace = false;
  int inBackups = 0;
  std::vector<std::filesystem::path> otherEntries;

  // Whole in its place or in a backup entry: not lost.
  bool kept() const { return inPlace || inBackups > 0; }
  // All entries of the backup folder.
  std::size_t backupEntries() const { return static_cast<std::size_t>(inBackups) + otherEntries.size(); }
};

class BlenderHome {
public:
  BlenderHome();
  BlenderHome(const BlenderHome&) = delete;
  BlenderHome& operator=(const BlenderHome&) = delete;

  TempDir dir;
  const std::filesystem::path home = dir / "home";
  const std::filesystem::path app = dir / "Blender.app";
  const Engine engine{home, app};

  std::filesystem::path root(const std::string& version = "5.2") const { return engine.base() / version; }
  std::filesystem::path addons(const std::string& version = "5.2") const {
    return root(version) / "scripts" / "addons";
  }
  std::filesystem::path addon(const std::string& version = "5.2") const { return addons(version) / "vostrel"; }
  std::filesystem::path backups(const std::string& version = "5.2") const { return root(version) / "vostrel_backups"; }
  std::filesystem::path plist() const { return app / "Contents" / "Info.plist"; }
  Target target(const std::string& version = "5.2") const { return {version, root(version), texts::kUser}; }

  // An empty home again, as before any Blender ran.
  void clear() const;

  // A user directory for `version`, as Blender leaves it after a first start.
  void makeVersion(const std::string& version = "5.2") const;

  // The application bundle, its Info.plist saying `version`.
  void makeApplication(const std::string& version) const;

  // An earlier copy of the add-on in `version`, identified by its
  // __init__.py, with a file (old.txt) and a folder that the new copy does
  // not have, next to another add-on that no installation may touch.
  void makeOldAddon(const std::string& version = "5.2") const;

  // The entries of the backup folder; none when there is no such folder.
  std::vector<std::filesystem::path> backupEntries(const std::string& version = "5.2") const;

  // Where the earlier add-on `old` is: at `place` (the add-on's by default)
  // and in the backup entries of version 5.2.
  Whereabouts locate(const Snapshot& old) const { return locate(old, addon()); }
  Whereabouts locate(const Snapshot& old, const std::filesystem::path& place) const;

  // Gives the whole folder to nobody, so that a child of the tests can work
  // there as nobody (testing::unprivileged); does nothing unless this
  // process is root. False when it cannot.
  bool giveToNobody() const;
};

class InstallSandbox : public BlenderHome {
public:
  // With the payload this build made, or the archive at `builtPayload`.
  InstallSandbox();
  explicit InstallSandbox(const std::filesystem::path& builtPayload);
  ~InstallSandbox();

  const std::filesystem::path payload = dir / kPayloadFileName;

  // One installation, as the dialogue makes it after the final
  // confirmation, and what it answered: the backup entry it returned, or
  // the error it raised. `engine` may be another than the sandbox's (a
  // stand-in extractor).
  struct Outcome : Result {
    std::optional<std::filesystem::path> backup;
    bool returned() const { return kind == Kind::returned; }
  };
  Outcome install() const { return install(target(), payload); }
  Outcome install(const Target& to, const std::filesystem::path& archive, bool confirmed = true) const {
    return install(engine, to, archive, confirmed);
  }
  static Outcome install(const Engine& with, const Target& to, const std::filesystem::path& archive,
                         bool confirmed = true);

  // The folder TMPDIR names now; the installer stages below it.
  const std::filesystem::path& temporary() const { return temporary_; }
  void useTemporaryDirectory(const std::filesystem::path& folder);

  // Stages from now on in a fresh folder of /dev/shm, a tmpfs, as /tmp is on
  // many systems: the staged add-on then has to be copied into place rather
  // than renamed. Returns why not when /dev/shm is missing or on the
  // sandbox's own file system; nothing changes then.
  std::optional<std::string> stageOnAnotherFileSystem();

  // Staging directories left in the temporary directory.
  std::vector<std::filesystem::path> stagingLeft() const;

private:
  mode_t umask_;
  ScopedEnvironment temporaryVariable_{"TMPDIR", nullptr};
  std::filesystem::path temporary_ = dir / "tmp";
  std::optional<TempDir> elsewhere_;  // the staging folder on another file system
};

}  // namespace vostrel::testing
