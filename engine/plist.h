// Property lists, the settings format of macOS bundles (Info.plist), read in
// either of their two forms, XML or binary: with libplist on Linux, with the
// system's CoreFoundation on macOS (plist-linux.cpp, plist-macos.cpp).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vostrel {

// The bytes are no property list at all.
class NotAPropertyList : public std::invalid_argument {
public:
  NotAPropertyList() : std::invalid_argument("not a property list") {}
};

// The string the top-level dictionary of the property list `bytes` holds
// under `key`, possibly empty. Nothing when the list is no dictionary or the
// key is missing or holds anything but a string. Throws NotAPropertyList.
// "<plist><dict><key>K</key><string>v</string></dict></plist>", "K" => "v".
std::optional<std::string> plistString(std::string_view bytes, const char* key);

}  // namespace vostrel
