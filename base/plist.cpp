#include "base/plist.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace vostrel {

namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// The header of either form is eight bytes ("bplist00", "<?xml ve"); less
// is no property list.
constexpr std::size_t kShortest = 8;

}  // namespace

std::optional<std::string> plistString(std::string_view bytes, const char* key) {
  if (bytes.size() < kShortest || bytes.size() > std::numeric_limits<std::uint32_t>::max()) throw NotAPropertyList();
  const auto length = static_cast<std::uint32_t>(bytes.size());
  // plist_from_xml and plist_from_bin keep one signature across libplist's
  // versions; plist_from_memory gained a parameter in 2.3 (Homebrew's).
  plist_t parsed = nullptr;
  if (plist_is_binary(bytes.data(), length))
    plist_from_bin(bytes.data(), length, &parsed);
  else
    plist_from_xml(bytes.data(), length, &parsed);
  const Plist root(parsed);
  if (root == nullptr) throw NotAPropertyList();

  if (plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t entry = plist_dict_get_item(root.get(), key);
  if (entry == nullptr || plist_get_node_type(entry) != PLIST_STRING) return std::nullopt;
  char* text = nullptr;
  plist_get_string_val(entry, &text);
  if (text == nullptr) return std::nullopt;
  std::string value(text);
  std::free(text);
  return value;
}

}  // namespace vostrel
