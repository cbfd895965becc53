// Strict UTF-8: the one definition of "valid text" shared by the file-system
// layer (text reads) and the archive validator (entry names).
#pragma once

#include <string>
#include <string_view>

namespace vostrel {

// True when `bytes` is well-formed UTF-8 as Unicode defines it: shortest
// forms only (no overlongs such as C0 80), no surrogates (ED A0 80..ED BF BF),
// nothing above U+10FFFF, no truncated sequence at the end. NUL is a valid
// character. "" => true.
bool validUTF8(std::string_view bytes);

// `bytes` as they may be printed back to a person, for a value the program
// was handed (an option's value): well-formed UTF-8 stays as it is; each byte
// that is not part of a well-formed sequence, and each control character
// (U+0000 to U+001F, U+007F), becomes \xNN (two lower-case hex digits), so
// that neither a broken sequence nor a terminal's control sequence reaches
// the output raw; a backslash becomes \\, so that what is printed reads back
// one way only. "5.2" => "5.2"; "a\xff" => "a\\xff".
std::string printable(std::string_view bytes);

}  // namespace vostrel
