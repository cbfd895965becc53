// Property lists on Linux, read with libplist.
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/plist_system.h"

namespace vostrel::plist::system {

namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

}  // namespace

Found stringEntry(std::string_view bytes, const char* key, std::string& value) {
  const auto length = static_cast<std::uint32_t>(bytes.size());  // checked by the caller
  // plist_from_xml and plist_from_bin keep one signature across libplist's
  // versions; plist_from_memory gained a parameter in 2.3 (Homebrew's), and
  // it would also read the OpenStep form.
  plist_t parsed = nullptr;
  if (plist_is_binary(bytes.data(), length))
    plist_from_bin(bytes.data(), length, &parsed);
  else
    plist_from_xml(bytes.data(), length, &parsed);
  const Plist root(parsed);
  if (root == nullptr) return Found::notAPropertyList;

  if (plist_get_node_type(root.get()) != PLIST_DICT) return Found::noString;
  plist_t entry = plist_dict_get_item(root.get(), key);
  if (entry == nullptr || plist_get_node_type(entry) != PLIST_STRING) return Found::noString;
  char* text = nullptr;
  plist_get_string_val(entry, &text);
  if (text == nullptr) return Found::noString;
  value = text;
  std::free(text);
  return Found::string;
}

}  // namespace vostrel::plist::system
