#include "archive/digest.h"

namespace vostrel {

std::string sha(std::string_view bytes) {
  const Sha256 digest = sha256(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const unsigned char byte : digest) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  return text;
}

}  // namespace vostrel
