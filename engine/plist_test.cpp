// Property lists in every form an Info.plist could come in: both encodings,
// every shape of the value, and bytes that are no property list at all.
#include "engine/plist.h"

#include <plist/plist.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/plist.h"

namespace vostrel {
namespace {

using testing::binaryInfoPlist;
using testing::binaryPlist;
using testing::infoPlist;
using testing::xmlPlist;

constexpr const char* kKey = "CFBundleShortVersionString";

TEST(PlistString, ReadsTheStringOfTheKeyInEitherFormAndNothingOfAnotherShape) {
  const std::string binary = binaryInfoPlist("6.1.3");
  const std::string bigText(40 << 20, 'x');  // 40 MiB, above any payload
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> value;
    bool propertyList = true;
  };
  const Case cases[] = {
      {"XML", infoPlist("5.2.1"), "5.2.1"},
      {"binary", binary, "6.1.3"},
      {"binary, beside another key",
       binaryPlist([](plist_t root) {
         plist_dict_set_item(root, "CFBundleName", plist_new_string("Blender"));
         plist_dict_set_item(root, kKey, plist_new_string("5.2.1"));
       }),
       "5.2.1"},
      {"an empty string", xmlPlist("<dict><key>CFBundleShortVersionString</key><string></string></dict>"), ""},
      {"a string that is no version", xmlPlist("<dict><key>CFBundleShortVersionString</key><string>five</string></dict>"),
       "five"},
      {"huge XML, the key after 40 MiB of text",
       xmlPlist("<dict><key>Padding</key><string>" + bigText +
                "</string><key>CFBundleShortVersionString</key><string>5.2</string></dict>"),
       "5.2"},
      // Another shape: nothing.
      {"binary, the value as a number",
       binaryPlist([](plist_t root) { plist_dict_set_item(root, kKey, plist_new_real(5.2)); }), std::nullopt},
      {"an array at the root", xmlPlist("<array><string>6.0</string></array>"), std::nullopt},
      {"a string at the root", xmlPlist("<string>6.0</string>"), std::nullopt},
      {"an empty dictionary", xmlPlist("<dict/>"), std::nullopt},
      {"no such key", xmlPlist("<dict><key>CFBundleVersion</key><string>6.0</string></dict>"), std::nullopt},
      {"the value as an integer", xmlPlist("<dict><key>CFBundleShortVersionString</key><integer>5</integer></dict>"),
       std::nullopt},
      {"the value as a real", xmlPlist("<dict><key>CFBundleShortVersionString</key><real>6.0</real></dict>"),
       std::nullopt},
      {"the value as a dictionary",
       xmlPlist("<dict><key>CFBundleShortVersionString</key><dict><key>a</key><string>6.0</string></dict></dict>"),
       std::nullopt},
      {"the key nested one level down",
       xmlPlist("<dict><key>Info</key><dict><key>CFBundleShortVersionString</key><string>5.2</string></dict></dict>"),
       std::nullopt},
      // No property list at all.
      {"empty", "", std::nullopt, false},
      {"text", "this is not a property list \x01\x02\xff", std::nullopt, false},
      {"the old OpenStep form", "{ CFBundleShortVersionString = \"6.0\"; }", std::nullopt, false},
      {"XML, unclosed", xmlPlist("<dict><key>CFBundleShortVersionString</key><string>5.2</string>"), std::nullopt,
       false},
      {"XML, cut short", xmlPlist("<dict><key>CFBundleShortVersionString</key><string>6.0</string>").substr(0, 200),
       std::nullopt, false},
      {"binary, its header only", "bplist00", std::nullopt, false},
      {"binary header, then garbage", "bplist00" + std::string(200, '\xff'), std::nullopt, false},
      {"binary, cut after 20 bytes", binary.substr(0, 20), std::nullopt, false},
      {"binary, four bytes short", binary.substr(0, binary.size() - 4), std::nullopt, false},
      {"huge garbage", bigText, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.propertyList) {
      EXPECT_EQ(plistString(c.bytes, kKey), c.value);
    } else {
      EXPECT_THROW(plistString(c.bytes, kKey), NotAPropertyList);
    }
  }
}

}  // namespace
}  // namespace vostrel
