// Strict UTF-8: the one definition of "valid text" shared by the file-system
// layer (text reads) and the archive validator (entry names).
#pragma once

#include <string_view>

namespace vostrel {

// True when `bytes` is well-formed UTF-8 as Unicode defines it: shortest
// forms only (no overlongs such as C0 80), no surrogates (ED A0 80..ED BF BF),
// nothing above U+10FFFF, no truncated sequence at the end. NUL is a valid
// character. "" => true.
bool validUTF8(std::string_view bytes);

}  // namespace vostrel
