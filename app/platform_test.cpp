// The rules of the platform lookups, the same on every system: the Blender
// match, and where a program's payload comes from on Linux and in a macOS
// application bundle.
#include "app/platform.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "base/version.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(RunningApplications, TheBlenderRule) {
  struct Row {
    std::optional<std::string> identifier;
    std::optional<std::string> name;
    bool blender;
  };
  const Row rows[] = {
      {"/opt/blender-5.2/blender", "blender", true},
      {"/home/u/Apps/BLENDER-6.0/run", "run", true},     // any letter case in the identifier
      {"/usr/bin/org.BlenderFoundation.x", std::nullopt, true},
      // macOS: the bundle identifier decides, whatever the process name
      {"org.blenderfoundation.blender", "Blender Launcher", true},
      {"com.example.reporter", "reporter", false},
      {std::nullopt, "Blender", true},                   // no identifier: the name decides
      {std::nullopt, "BLENDER", true},
      {"/usr/bin/python3", "blender", true},             // identifier lacks it, name matches
      {std::nullopt, "Blender Launcher", false},         // a name that only begins with Blender
      {"/usr/bin/python3", "Blender Launcher", false},
      {"/usr/bin/python3", "blender2", false},
      {std::nullopt, std::nullopt, false},
      {"/usr/bin/python3", std::nullopt, false},
      {std::nullopt, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.identifier.value_or("(no identifier)") + " / " + row.name.value_or("(no name)"));
    EXPECT_EQ(isBlender({row.identifier, row.name}), row.blender);
  }
}

TEST(Payload, FoundBesideTheProgramOnly) {
  TempDir dir;
  const fs::path program = dir / "usr/bin/vostrel-installer";
  testing::writeFileWithParents(program, "program");
  EXPECT_EQ(payloadBeside(program), std::nullopt) << "no payload yet";

  // A folder where the archive should be is not the archive.
  fs::create_directories(dir / "usr/share/vostrel-installer/Vostrel-0.3.0.zip");
  EXPECT_EQ(payloadBeside(program), std::nullopt);
  fs::remove(dir / "usr/share/vostrel-installer/Vostrel-0.3.0.zip");

  // Other names, or the right name in the working directory, do not count.
  testing::writeFileWithParents(dir / "usr/share/vostrel-installer/Vostrel-0.2.0.zip", "old");
  testing::writeFileWithParents(dir / "usr/bin/Vostrel-0.3.0.zip", "beside, not in share");
  EXPECT_EQ(payloadBeside(program), std::nullopt);

  testing::writeFileWithParents(dir / "usr/share/vostrel-installer/Vostrel-0.3.0.zip", "zip");
  EXPECT_EQ(payloadBeside(program), dir / "usr/share/vostrel-installer/Vostrel-0.3.0.zip");
}

TEST(Payload, ProgramPathIsResolved) {
  const auto program = programPath();
  ASSERT_TRUE(program.has_value());
  EXPECT_TRUE(program->is_absolute());
  EXPECT_EQ(*program, fs::canonical(*program));
  EXPECT_EQ(program->filename(), "app_platform_test");
}

// ---- macOS application bundles ----------------------------------------------

TEST(Bundle, TheBundleOfAMainExecutable) {
  struct Row {
    const char* executable;
    std::optional<fs::path> bundle;
  };
  const Row rows[] = {
      {"/Applications/Blender.app/Contents/MacOS/Blender", fs::path("/Applications/Blender.app")},
      {"/Users/u/Apps/My Tool.APP/Contents/MacOS/tool", fs::path("/Users/u/Apps/My Tool.APP")},
      // A helper application inside another: the inner one is the bundle.
      {"/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/inner",
       fs::path("/Applications/Outer.app/Contents/Helpers/Inner.app")},
      // Other files of a bundle are not its application.
      {"/Applications/Blender.app/Contents/Resources/5.2/python/bin/python3.11", std::nullopt},
      {"/Applications/Blender.app/Contents/Helpers/tool", std::nullopt},
      {"/Applications/Blender.app/Contents/MacOS", std::nullopt},
      {"/Applications/Blender.app/Contents/MacOS/", std::nullopt},
      {"/Applications/Blender.app/MacOS/Blender", std::nullopt},
      {"/Applications/Blender/Contents/MacOS/Blender", std::nullopt},
      {"/Applications/.app/Contents/MacOS/x", std::nullopt},
      {"/Applications/Blender.apps/Contents/MacOS/Blender", std::nullopt},
      {"/usr/bin/blender", std::nullopt},
      {"/", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.executable);
    EXPECT_EQ(enclosingBundle(row.executable), row.bundle);
  }
}

TEST(Payload, FoundInTheBundleOnly) {
  TempDir dir;
  const fs::path bundle = dir / (testing::texts::kCopiedDisplayName + ".app");
  const fs::path program = bundle / "Contents/MacOS/vostrel-installer";
  const fs::path resource = bundle / "Contents/Resources" / kPayloadFileName;
  testing::writeFileWithParents(program, "program");
  EXPECT_EQ(payloadInBundle(program), std::nullopt) << "no payload yet";

  // The payload's name anywhere else does not count: not beside the
  // program, not in the working directory, not under another version.
  testing::writeFileWithParents(bundle / "Contents/MacOS" / kPayloadFileName, "beside");
  testing::writeFileWithParents(dir / "cwd" / kPayloadFileName, "in the working directory");
  testing::writeFileWithParents(bundle / "Contents/Resources/Vostrel-0.2.0.zip", "old");
  const fs::path before = fs::current_path();
  fs::current_path(dir / "cwd");
  EXPECT_EQ(payloadInBundle(program), std::nullopt);
  fs::current_path(before);

  fs::create_directories(resource);  // a folder where the archive should be
  EXPECT_EQ(payloadInBundle(program), std::nullopt);
  fs::remove(resource);

  testing::writeFileWithParents(resource, "zip");
  EXPECT_EQ(payloadInBundle(program), resource);
  // Only the bundle's main executable finds it.
  EXPECT_EQ(payloadInBundle(bundle / "Contents/Resources/tool"), std::nullopt);
}

// The Info.plist that cmake/macos.cmake makes for the bundle, read as a Mac
// reads it.
TEST(Bundle, TheGeneratedInfoPlist) {
  const std::string text = testing::readWholeFile(VOSTREL_INFO_PLIST);
  EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder was left unfilled:\n" << text;
  EXPECT_EQ(text.find("${"), std::string::npos) << text;

  plist_t parsed = nullptr;
  plist_from_xml(text.data(), static_cast<std::uint32_t>(text.size()), &parsed);
  ASSERT_NE(parsed, nullptr) << "not a property list:\n" << text;
  ASSERT_EQ(plist_get_node_type(parsed), PLIST_DICT);
  const auto value = [&](const char* key) -> std::string {
    plist_t node = plist_dict_get_item(parsed, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return "(no string " + std::string(key) + ")";
    char* bytes = nullptr;
    plist_get_string_val(node, &bytes);
    std::string result(bytes);
    std::free(bytes);
    return result;
  };
  EXPECT_EQ(value("CFBundleIdentifier"), VOSTREL_BUNDLE_IDENTIFIER);
  EXPECT_EQ(value("CFBundleShortVersionString"), kProductVersion);
  EXPECT_EQ(value("CFBundleVersion"), kProductVersion);
  EXPECT_EQ(value("LSMinimumSystemVersion"), "12.0");
  // Finder shows the localized names only when this is the bundle's name on
  // disk, vostrel-installer.app without .app (cmake/finder_name_test.sh).
  EXPECT_EQ(value("CFBundleDisplayName"), fs::path(VOSTREL_PROGRAM).filename().string());
  EXPECT_EQ(value("CFBundleDevelopmentRegion"), "zh-Hans");
  // Finder, the Dock and Launchpad take the name from the localization
  // (InfoPlist.strings, TheLocalizedDisplayName) only when this says so.
  plist_t localized = plist_dict_get_item(parsed, "LSHasLocalizedDisplayName");
  ASSERT_NE(localized, nullptr) << "no LSHasLocalizedDisplayName: Finder shows the file name";
  ASSERT_EQ(plist_get_node_type(localized), PLIST_BOOLEAN);
  std::uint8_t on = 0;
  plist_get_bool_val(localized, &on);
  EXPECT_TRUE(on);
  EXPECT_EQ(value("CFBundlePackageType"), "APPL");
  EXPECT_EQ(value("CFBundleExecutable"), fs::path(VOSTREL_PROGRAM).filename().string());
  EXPECT_EQ(value("CFBundleIconFile"), "vostrel-installer.icns");
  // Apple allows the short name 15 characters (not bytes).
  const std::string name = value("CFBundleName");
  const auto characters = std::count_if(name.begin(), name.end(), [](char c) { return (c & 0xC0) != 0x80; });
  EXPECT_GT(characters, 0) << name;
  EXPECT_LE(characters, 15) << name;
  plist_free(parsed);
}

// The name users see: the development region's localization names the bundle
// in InfoPlist.strings (English has one of its own; cmake/finder_name_test.sh
// holds both to Finder's rule). The file is
// a strings file as CoreFoundation reads one: UTF-8 without a byte-order
// mark, `key = "value";` entries, C comments.
TEST(Bundle, TheLocalizedDisplayName) {
  const fs::path strings(VOSTREL_INFO_PLIST_STRINGS);
  EXPECT_EQ(strings.filename(), "InfoPlist.strings");
  EXPECT_EQ(strings.parent_path().filename(), "zh-Hans.lproj") << "not the development region's localization";
  const std::string text = testing::readWholeFile(strings);
  EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u) << "a byte-order mark";
  EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder was left unfilled:\n" << text;

  std::map<std::string, std::string> entries;
  std::string rest = text;
  for (std::size_t open; (open = rest.find("/*")) != std::string::npos;) {
    const std::size_t close = rest.find("*/", open);
    ASSERT_NE(close, std::string::npos) << "an unclosed comment";
    rest.erase(open, close + 2 - open);
  }
  std::size_t at = 0;
  while ((at = rest.find_first_not_of(" \t\n", at)) != std::string::npos) {
    const std::size_t equals = rest.find(" = \"", at);
    const std::size_t end = rest.find("\";", equals == std::string::npos ? at : equals + 4);
    ASSERT_TRUE(equals != std::string::npos && end != std::string::npos) << "not an entry: " << rest.substr(at);
    const std::string key = rest.substr(at, equals - at);
    const std::string value = rest.substr(equals + 4, end - equals - 4);
    ASSERT_EQ(value.find_first_of("\"\\"), std::string::npos) << value;
    EXPECT_TRUE(entries.emplace(key, value).second) << "twice: " << key;
    at = end + 2;
  }
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"CFBundleDisplayName", testing::texts::kCopiedDisplayName},
                                                         {"CFBundleName", testing::texts::kCopiedDisplayName}}));

  const std::string info = testing::readWholeFile(VOSTREL_INFO_PLIST);
  EXPECT_NE(info.find("<key>CFBundleDevelopmentRegion</key>\n\t<string>zh-Hans</string>"), std::string::npos);
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The bundle's icon as the build made it: an icns container ("icns", its
// length, then typed entries that fill it exactly) holding, as PNG images,
// every size Finder and the Dock ask for, 16 to 512 points at 1x and 2x.
TEST(Bundle, TheIconHoldsEverySize) {
  const std::string bytes = testing::readWholeFile(VOSTREL_ICNS);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 4), "icns");
  EXPECT_EQ(bigEndian(bytes, 4), bytes.size());
  std::map<std::string, std::uint32_t> pixels;  // type => the PNG's width
  std::size_t at = 8;
  while (at + 8 <= bytes.size()) {
    const std::string type = bytes.substr(at, 4);
    const std::uint32_t length = bigEndian(bytes, at + 4);
    ASSERT_GT(length, 8u + 24u) << type;
    ASSERT_LE(at + length, bytes.size()) << type;
    const std::string image = bytes.substr(at + 8, length - 8);
    // A PNG: its signature, then the IHDR chunk with width and height.
    ASSERT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n") << type;
    ASSERT_EQ(image.substr(12, 4), "IHDR") << type;
    EXPECT_EQ(bigEndian(image, 16), bigEndian(image, 20)) << type << " is not square";
    EXPECT_TRUE(pixels.emplace(type, bigEndian(image, 16)).second) << type << " twice";
    at += length;
  }
  EXPECT_EQ(at, bytes.size()) << "the entries do not fill the file";
  const std::map<std::string, std::uint32_t> expected = {
      {"icp4", 16},  {"ic11", 32},  {"icp5", 32},  {"ic12", 64},  {"ic07", 128},
      {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024},
  };
  EXPECT_EQ(pixels, expected);
}

}  // namespace
}  // namespace vostrel
