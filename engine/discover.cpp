#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "archive/zip.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/guard.h"
#include "engine/plist.h"
#include "base/texts.h"
#include "engine/engine.h"
#include "engine/layout.h"

namespace vostrel {

namespace {

constexpr const char* kVersionKey = "CFBundleShortVersionString";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Texts compared with runs of digits taken as numbers: "5.10" > "5.9",
// "10.0" > "9.9". Negative, zero or positive like strcmp.
int compareNumerically(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && isDigit(a[endA])) ++endA;
      while (endB < b.size() && isDigit(b[endB])) ++endB;
      // Without leading zeros, the longer run is the larger number.
      while (i + 1 < endA && a[i] == '0') ++i;
      while (j + 1 < endB && b[j] == '0') ++j;
      if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
      if (const int c = a.substr(i, endA - i).compare(b.substr(j, endB - j)); c != 0) return c;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i;
      ++j;
    }
  }
  if (i == a.size() && j == b.size()) return 0;
  return i == a.size() ? -1 : 1;
}

// The version named by an Info.plist, or nothing when the list has another
// shape. Throws when the bytes are not a property list at all.
std::optional<std::string> applicationVersion(const std::filesystem::path& file, const std::string& bytes) {
  try {
    return plistString(bytes, kVersionKey);
  } catch (const NotAPropertyList&) {
    throw SystemError(texts::kShown.cannotParsePropertyList, file, EINVAL, texts::kShown.notAPropertyList());
  }
}

// The version bl_info names, "0.3.0" for "version": (0, 3, 0); nothing
// when it names none in that form.
std::optional<std::string> blInfoVersion(std::string_view text) {
  const std::size_t info = text.find("bl_info");
  if (info == std::string_view::npos) return std::nullopt;
  for (const char* key : {"\"version\"", "'version'"}) {
    std::size_t at = text.find(key, info);
    if (at == std::string_view::npos) continue;
    at += std::string_view(key).size();
    auto skipSpace = [&] {
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    };
    skipSpace();
    if (at >= text.size() || text[at] != ':') continue;
    ++at;
    skipSpace();
    if (at >= text.size() || text[at] != '(') continue;
    ++at;
    std::string version;
    std::size_t numbers = 0;
    while (true) {
      skipSpace();
      const std::size_t start = at;
      while (at < text.size() && isDigit(text[at])) ++at;
      if (at == start || at - start > 9) break;
      version += (numbers++ == 0 ? "" : ".") + std::string(text.substr(start, at - start));
      skipSpace();
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      if (at < text.size() && text[at] == ')') return version;
      break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string addonThere(const Target& target) {
  if (!target.refusal.empty()) return {};
  const AddonPlace place = target.place();
  try {
    safeChain(place.addon);
    if (!vostrel::exists(place.addon)) return {};
    if (fm::attributes(place.addon).type != fm::FileType::directory) return kUnknownAddon;
    const std::filesystem::path identifier = place.addon / "__init__.py";
    safeChain(identifier);
    const std::string text = fm::readText(identifier, static_cast<std::uint64_t>(kMaxUncompressedTotal));
    if (!identifiesVostrel(text)) return kUnknownAddon;
    return blInfoVersion(text).value_or(kUnknownAddon);
  } catch (const std::exception&) {
    // A link on the way, a folder that cannot be read: nothing that
    // identifies itself.
    return kUnknownAddon;
  }
}

bool layout::offeredBefore(const std::string& a, const std::string& b) {
  // The minimum version leads the list: the add-on is made for it.
  if (a == kMinimumBlenderText || b == kMinimumBlenderText) return a == kMinimumBlenderText && b != kMinimumBlenderText;
  return compareNumerically(a, b) > 0;
}

std::vector<Target> Engine::discover() const {
  return layout == Layout::macos ? layout::discoverMac(*this) : layout::discoverSystem(*this);
}

std::optional<std::string> Engine::nothingToOffer(const std::vector<Target>& targets) const {
  return layout == Layout::macos ? layout::nothingToOfferMac(targets) : layout::nothingToOfferSystem(targets);
}

std::optional<std::string> layout::nothingToOfferMac(const std::vector<Target>& targets) {
  if (!targets.empty()) return std::nullopt;
  return std::string(texts::kShown.nothingFoundMac());
}

std::vector<Target> layout::discoverMac(const Engine& engine) {
  const std::filesystem::path userDirectory = engine.base();
  safeChain(userDirectory);

  std::map<std::string, std::string> found;  // canonical version => source
  if (vostrel::exists(userDirectory)) {
    for (const std::filesystem::path& entry : fm::contents(userDirectory)) {
      const std::string name = entry.filename().string();
      const auto parsed = Engine::version(name);
      // Only the canonical spelling names a version directory: "05.2",
      // "5.2.0" and "5.2." are someone else's folders.
      if (!parsed || canonicalVersion(*parsed) != name) continue;
      // A link, even one to a directory, is not a version directory.
      if (fm::isDirectory(entry) != std::optional<bool>(true)) continue;
      safeChain(entry);
      found[name] = Engine::supported(name)
                        ? std::string(texts::kShown.foundUserConfiguration())
                        : texts::kShown.foundBelowMinimum(texts::kShown.foundUserConfiguration(), kMinimumBlenderText);
    }
  }

  const std::filesystem::path infoPlist = engine.app / "Contents/Info.plist";
  if (vostrel::exists(infoPlist)) {
    const auto text = applicationVersion(infoPlist, fm::readFile(infoPlist));
    const auto parsed = text ? Engine::version(*text) : std::nullopt;
    if (parsed) {
      // The application's version is listed whatever it is; the target
      // check refuses one below the minimum later.
      const std::string key = canonicalVersion(*parsed);
      found[key] = found.count(key) != 0 ? std::string(texts::kShown.foundUserConfiguration()) +
                                               texts::kShown.foundSeparator() + texts::kShown.foundApplication()
                                         : texts::kShown.foundFirstTime(texts::kShown.foundApplication());
    }
  }

  std::vector<std::string> keys;
  for (const auto& [key, source] : found) keys.push_back(key);
  std::sort(keys.begin(), keys.end(), layout::offeredBefore);

  std::vector<Target> targets;
  for (const std::string& key : keys) targets.push_back(Target{key, userDirectory / key, found[key]});
  return targets;
}

}  // namespace vostrel
