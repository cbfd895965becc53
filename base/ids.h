// Unique names for staging directories, backup entries and sandboxes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vostrel {

// A fresh random UUID from the system's random source, as 36 characters:
// upper-case hexadecimal in groups of 8-4-4-4-12 joined by "-", version 4
// (random) of the RFC 4122 variant. Throws SystemError
// texts::kShown.cannotMakeRandomIdentifier (base/texts.h) only when the kernel
// gives no random bytes at all (getentropy(3) fails).
std::string uuidString();

// Whether `text` has exactly the form uuidString() makes: 8-4-4-4-12
// upper-case hexadecimal digits joined by "-".
bool isUUID(std::string_view text);

// UTC, whole seconds, "Z", every ":" replaced by "-":
// 2025-03-04 05:06:07 UTC => "2025-03-04T05-06-07Z". Throws SystemError
// texts::kShown.cannotBreakDownTime for a time the system cannot break down.
std::string timeStamp(std::chrono::system_clock::time_point when);

// Whether `text` has exactly the form timeStamp() makes:
// "2025-03-04T05-06-07Z" yes, "2025-03-04T05:06:07Z" no.
bool isTimeStamp(std::string_view text);

}  // namespace vostrel
