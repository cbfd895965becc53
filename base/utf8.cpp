#include "base/utf8.h"

#include <cstddef>

namespace vostrel {

namespace {

// Follows the table of well-formed byte sequences in the Unicode standard
// (chapter 3, "UTF-8"): the second byte's range depends on the lead byte,
// which is how overlongs, surrogates and values above U+10FFFF are excluded
// without decoding.
// The length of the well-formed sequence that starts at `i`; 0 when none
// does.
std::size_t sequenceAt(const unsigned char* s, std::size_t n, std::size_t i) {
  auto continuation = [&](std::size_t at, unsigned char low, unsigned char high) {
    return at < n && s[at] >= low && s[at] <= high;
  };
  const unsigned char lead = s[i];
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(i + 1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;   // E0: no overlongs
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // ED: no surrogates
    return continuation(i + 1, low, high) && continuation(i + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;   // F0: no overlongs
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;  // F4: nothing past U+10FFFF
    return continuation(i + 1, low, high) && continuation(i + 2, 0x80, 0xBF) && continuation(i + 3, 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;  // a stray continuation byte, C0, C1 or F5..FF
}

}  // namespace

bool validUTF8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequenceAt(s, bytes.size(), i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string shown;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequenceAt(s, bytes.size(), i);
    if (length == 1 && s[i] == '\\') {
      shown += "\\\\";
    } else if (length == 0 || (length == 1 && (s[i] < 0x20 || s[i] == 0x7F))) {
      shown += "\\x";
      shown += kHex[s[i] >> 4];
      shown += kHex[s[i] & 0xF];
      i += 1;
      continue;
    } else {
      shown.append(bytes.substr(i, length));
    }
    i += length;
  }
  return shown;
}

}  // namespace vostrel
