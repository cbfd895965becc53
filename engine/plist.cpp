#include "engine/plist.h"

#include <cstdint>
#include <limits>

#include "engine/plist_system.h"

namespace vostrel {

namespace {

// The header of either form is eight bytes ("bplist00", "<?xml ve"); less
// is no property list.
constexpr std::size_t kShortest = 8;

}  // namespace

std::optional<std::string> plistString(std::string_view bytes, const char* key) {
  // Both readers take lengths of 32 bits at most; an Info.plist is a few KiB.
  if (bytes.size() < kShortest || bytes.size() > std::numeric_limits<std::uint32_t>::max()) throw NotAPropertyList();
  std::string value;
  switch (plist::system::stringEntry(bytes, key, value)) {
    case plist::system::Found::notAPropertyList: throw NotAPropertyList();
    case plist::system::Found::noString: return std::nullopt;
    case plist::system::Found::string: return value;
  }
  return std::nullopt;
}

}  // namespace vostrel
