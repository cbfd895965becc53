// The hidden names a move across file systems works under (fm::move in
// base/fs.h): made here and recognised here, so that what a clean-up takes
// for a move's remains is exactly what a move makes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vostrel::fm {

// "." + `name` + ".partial-" + a fresh UUID string: the name a copy is made
// under beside its destination, and the name a source is renamed to beside
// itself before it is removed.
std::string partialName(std::string_view name);

// The `name` of a partialName(name), or nothing when `entry` has not exactly
// that form: ".vostrel.partial-<UUID>" => "vostrel".
std::optional<std::string> partialOf(std::string_view entry);

}  // namespace vostrel::fm
