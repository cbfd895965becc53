// The version rules (which texts name a Blender version, which versions may
// receive the add-on) and what follows from one version: its label, its
// user directory's place for the add-on, the Mac layout's base.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs.h"
#include "base/texts.h"
#include "engine/engine.h"

namespace vostrel {

namespace {

using Version = std::pair<std::int64_t, std::int64_t>;

constexpr std::int64_t kMinimumMajor = 2;
constexpr std::int64_t kMaximumMinor = 99;

// "5", "+05", "-0" => the number; "", "+", "5a", " 5", "+-5" or a value
// beyond 64 bits => nothing.
std::optional<std::int64_t> number(std::string_view piece) {
  std::string_view digits = piece;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars takes a "-" but not a "+"; it reports a value out of range.
  if (piece.front() == '+') piece.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string Target::label() const { return texts::kShown.targetLabel(version, source); }

AddonPlace Target::place() const {
  AddonPlace place;
  place.root = fm::standardized(root);
  place.addons = place.root / "scripts" / "addons";
  place.addon = place.addons / kAddonName;
  place.backups = place.root / "vostrel_backups";
  return place;
}

std::filesystem::path Engine::base() const { return home / "Library/Application Support/Blender"; }

std::optional<Version> Engine::version(std::string_view text) {
  // Only the first two non-empty pieces count: "5..2", ".5.2." and
  // "5.2.1rc" all read as 5.2.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size() && pieces.size() < 2) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    if (dot > start) pieces.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  if (pieces.size() < 2) return std::nullopt;
  const auto major = number(pieces[0]);
  const auto minor = number(pieces[1]);
  if (!major || !minor) return std::nullopt;
  if (*major < kMinimumMajor || *minor < 0 || *minor > kMaximumMinor) return std::nullopt;
  return Version{*major, *minor};
}

bool Engine::supported(std::string_view text) {
  const auto parsed = version(text);
  return parsed && *parsed >= kMinimumBlender;
}

std::string canonicalVersion(Version version) {
  return std::to_string(version.first) + "." + std::to_string(version.second);
}

}  // namespace vostrel
