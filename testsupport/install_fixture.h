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
#include <vector>

#include "base/version.h"
#include "engine/engine.h"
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
  Target target(const std::string& version = "5.2") const { return {version, root(version), "已有用户配置"}; }

  // A user directory for `version`, as Blender leaves it after a first start.
  void makeVersion(const std::string& version = "5.2") const {
    std::filesystem::create_directories(root(version) / "config");
  }

  // The application bundle, its Info.plist saying `version`.
  void makeApplication(const std::string& version) const {
    put(app / "Contents" / "Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "<key>CFBundleShortVersionString</key><string>" +
            version +
            "</string>\n"
            "</dict></plist>\n");
  }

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
};

}  // namespace vostrel::testing
