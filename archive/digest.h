// SHA-256 digests of the payload, in the one text form every comparison uses.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace vostrel {

// The SHA-256 of `bytes` as 64 lower-case hexadecimal characters. "" =>
// "e3b0c442...b855". Cannot fail.
std::string sha(std::string_view bytes);

// The 32 bytes of the SHA-256 of `bytes`, from the system's own library:
// OpenSSL on Linux (sha-linux.cpp), CommonCrypto on macOS (sha-macos.cpp).
using Sha256 = std::array<unsigned char, 32>;
Sha256 sha256(std::string_view bytes);

// The two constants below are defined in <build>/generated/payload_digests.cpp,
// which tools/pack_payload.cpp writes at build time in the same step, and from
// the same bytes, as the payload archive (the rule is in tools/CMakeLists.txt).

// The digest of the payload archive that ships with the installer.
extern const std::string_view payloadHash;

// The add-on's five files ("vostrel/__init__.py", ...) => their digests.
extern const std::map<std::string, std::string, std::less<>> manifest;

}  // namespace vostrel
