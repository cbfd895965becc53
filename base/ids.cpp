#include "base/ids.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "base/error.h"
#include "base/texts.h"

namespace vostrel {

namespace {

// Fills `bytes` from the kernel's random source. getentropy, on Linux and
// macOS alike, fills all of at most 256 bytes or fails; a signal does not cut
// it short.
template <std::size_t N>
void randomBytes(unsigned char (&bytes)[N]) {
  static_assert(N <= 256, "getentropy fills at most 256 bytes a call");
  if (::getentropy(bytes, N) != 0)
    throw SystemError(texts::kShown.cannotMakeRandomIdentifier, errno);
}

}  // namespace

std::string uuidString() {
  unsigned char bytes[16];
  randomBytes(bytes);
  // A version 4 (random) UUID of the RFC 4122 variant, as the platform makes.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

bool isUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool isTimeStamp(std::string_view text) {
  static constexpr std::string_view kForm = "0000-00-00T00-00-00Z";
  if (text.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = kForm[i] == '0';
    if (digit ? !(text[i] >= '0' && text[i] <= '9') : text[i] != kForm[i]) return false;
  }
  return true;
}

std::string timeStamp(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
  std::tm utc {};
  if (::gmtime_r(&time, &utc) == nullptr) throw SystemError(texts::kShown.cannotBreakDownTime, errno);
  // ISO 8601 in UTC with "-" for ":", which some file systems and tools
  // refuse in names.
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
  return std::string(text, length);
}

}  // namespace vostrel
