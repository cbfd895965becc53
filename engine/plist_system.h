// What the property-list reader asks of each system, one file per system:
// engine/plist-linux.cpp (libplist) and engine/plist-macos.cpp (CoreFoundation,
// the reader macOS itself uses). Internal to engine/plist.cpp.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::plist::system {

enum class Found {
  notAPropertyList,  // neither an XML nor a binary property list
  noString,          // a property list, but no dictionary with a string under the key
  string,            // the string, in `value` (UTF-8, possibly empty)
};

// Parses `bytes` as a property list in either of its two forms, XML or
// binary, and looks `key` up in its top-level dictionary. Any other form the
// system's reader may know (the old OpenStep text form on macOS) is no
// property list here, so that both systems judge the same bytes alike.
Found stringEntry(std::string_view bytes, const char* key, std::string& value);

}  // namespace vostrel::plist::system
