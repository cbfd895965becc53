#include "base/utf8.h"

#include <cstddef>

namespace vostrel {

// Follows the table of well-formed byte sequences in the Unicode standard
// (chapter 3, "UTF-8"): the second byte's range depends on the lead byte,
// which is how overlongs, surrogates and values above U+10FFFF are excluded
// without decoding.
bool validUTF8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  auto continuation = [&](std::size_t at, unsigned char low, unsigned char high) {
    return at < n && s[at] >= low && s[at] <= high;
  };
  while (i < n) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
      i += 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      if (!continuation(i + 1, 0x80, 0xBF)) return false;
      i += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;   // E0: no overlongs
      const unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // ED: no surrogates
      if (!continuation(i + 1, low, high) || !continuation(i + 2, 0x80, 0xBF)) return false;
      i += 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;   // F0: no overlongs
      const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;  // F4: nothing past U+10FFFF
      if (!continuation(i + 1, low, high) || !continuation(i + 2, 0x80, 0xBF) ||
          !continuation(i + 3, 0x80, 0xBF))
        return false;
      i += 4;
    } else {
      return false;  // a stray continuation byte, C0, C1 or F5..FF
    }
  }
  return true;
}

}  // namespace vostrel
