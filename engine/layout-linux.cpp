// The Linux layout of Blender's folders: where a user's Blender keeps its
// version folders, and which installed Blenders tell their version before
// they ever ran. Blender is never started to ask.
//
// User folders, each holding one folder per version (<version>/scripts/addons):
//   Blender's own           $XDG_CONFIG_HOME/blender, else ~/.config/blender,
//                           resolved once (see below)
//   the Flatpak             ~/.var/app/org.blender.Blender/config/blender
//                           (Flatpak points XDG_CONFIG_HOME there)
//   a portable Blender      <folder of the first `blender` on PATH>/portable,
//                           one folder for its one version
// The Snap's per-revision folder (~/snap/blender/<revision>) is not one: the
// Snap of Blender is confined classically, and snapd gives a classic snap no
// HOME of its own, so its Blender reads Blender's own folder.
// Installed Blenders, and the user folder each one's add-ons go to:
//   the distribution's      /usr/share/blender/<version>, or the version of
//   package                 the installed package "blender" in dpkg's
//                           status (Debian keeps /usr/share/blender without a
//                           version folder)                  => Blender's own
//   an official tarball     <version> beside the first `blender` on PATH
//                                                            => Blender's own
//   the Snap                /snap/blender/current/<version>  => Blender's own
//   the Flatpak             <installation>/app/org.blender.Blender/current/
//                           active/files/blender/<version>, system-wide
//                           (/var/lib/flatpak) and per user
//                           ($XDG_DATA_HOME/flatpak, else
//                           ~/.local/share/flatpak)            => the Flatpak's
//
// One version may thus stand more than once, once per user folder; those
// that exist come before those an installation would create.
//
// Every name is looked up the way the clean-up looks: one component at a
// time through O_PATH descriptors, and a mount met on the way asked nothing
// (statx with AT_STATX_DONT_SYNC) before it is known to be no other user's.
// Another user's mount (a FUSE file system that may never answer) is never
// entered. A Blender on PATH counts only when nobody but its user and root
// could have put it there. A refused user folder (a link on its way,
// another user's folder or mount) is refused for its own places only: they
// are still listed, with the refusal, and every other place stands.
//
// Blender's own folder is resolved once at the start, as the home is: a
// dotfiles manager's link at ~/.config or ~/.config/blender is followed when
// the link and the folder it leads to are the user's or root's and nobody
// else may write that folder. Any other link refuses that folder's places.
// What belongs to an installed Blender is only read, links and all (the
// Snap's and the Flatpak's "current" are links by design), and a folder of
// it that cannot be read counts as no Blender there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/guard.h"
#include "base/texts.h"
#include "engine/engine.h"
#include "engine/layout.h"

namespace vostrel {

namespace {

using std::filesystem::path;

constexpr const char* kFlatpakId = "org.blender.Blender";

// The kinds of user folder, in the order one version's places are offered
// when they are alike.
enum class Home { own, flatpak, portable };

// dpkg's record of installed packages, and the most of it that is read: a
// desktop's is a few MiB.
constexpr const char* kDpkgStatus = "var/lib/dpkg/status";
constexpr std::uint64_t kMaxDpkgStatus = 64u << 20;

// Links followed on one look before it gives up, as the kernel's own limit.
constexpr int kMaxLinks = 40;

// ---- Looking names up ---------------------------------------------------------

// Whether the mount whose root `anchor` holds is another user's. Only the
// kernel is asked: the mount's device (statx, AT_STATX_DONT_SYNC) and its
// record in /proc/self/mountinfo. A FUSE mount belongs to the user its
// "user_id=" names; every other kind only root can mount where this process
// sees it. Without /proc nothing can be told, and the mount is taken as it is.
bool anotherUsersMount(dev_t device) {
  std::ifstream mounts("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    if (numbers != wanted) continue;
    const std::size_t separator = line.find(" - ");
    if (separator == std::string::npos) return true;
    std::istringstream rest(line.substr(separator + 3));
    std::string type, source, options;
    rest >> type >> source >> options;
    if (type != "fuse" && type != "fuseblk" && !type.starts_with("fuse.")) return false;
    const std::size_t at = ("," + options).find(",user_id=");
    if (at == std::string::npos) return true;
    const std::string owner = options.substr(at + 8, options.find(',', at + 8) - (at + 8));
    return owner != std::to_string(::geteuid()) && owner != "0";
  }
  return false;
}

// Whether the item `anchor` holds (an O_PATH descriptor) is the root of a
// mount of another user's. Nothing but the kernel's own knowledge is asked.
bool enteringAnotherUsersMount(int anchor, const struct stat& parent) {
  struct statx st {};
  if (::statx(anchor, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, 0, &st) != 0)
    return true;
  const dev_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
  bool mountRoot = device != parent.st_dev;
#ifdef STATX_ATTR_MOUNT_ROOT
  mountRoot = mountRoot || ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                            (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0);
#endif
  return mountRoot && anotherUsersMount(device);
}

bool ownersOnly(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// A folder nobody but its user and root can change: theirs, and not
// writable by group or others, unless it is root's and sticky (/tmp).
bool keptByOwners(const struct stat& st) {
  return ownersOnly(st) && ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0));
}

// What one look along a path found.
struct Look {
  enum class End { reached, absent, link, anotherUser };
  End end = End::absent;
  path stop;                  // link, anotherUser: the component where it stopped
  path resolved;              // reached, with links followed: the real path
  Descriptor item;            // reached: an O_PATH descriptor of it
  struct stat attributes {};  // reached: its attributes
  bool keptByOwners = true;   // every folder passed and every link followed is
};

// Looks `location` (absolute) up from "/", one component at a time, without
// following a link, or following each one (`follow`: the path's components
// resolved, as realpath does). `onLink` is told of each link followed, with
// the folder it led to, and may refuse it (the look then ends at that link).
template <typename OnLink>
Look lookUp(const path& location, bool follow, OnLink onLink) {
  Look look;
  std::vector<std::string> rest;
  for (const path& part : location.relative_path()) rest.push_back(part.string());
  std::reverse(rest.begin(), rest.end());
  Descriptor current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat currentAttributes {};
  if (!current.valid() || ::fstat(current.get(), &currentAttributes) != 0) return look;
  look.keptByOwners = keptByOwners(currentAttributes);
  path here = "/";    // the real path of `current`
  path shown = "/";   // the same as the caller's path spells it
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.back();
    rest.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // Only a followed link's target brings these; `here` holds no link.
      here = here.parent_path();
      shown = shown.parent_path();
      current = Descriptor(::open(here.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!current.valid() || ::fstat(current.get(), &currentAttributes) != 0) return look;
      continue;
    }
    Descriptor next(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return look;  // absent, or not to be searched
    if (enteringAnotherUsersMount(next.get(), currentAttributes)) {
      look.end = Look::End::anotherUser;
      look.stop = shown / name;
      return look;
    }
    struct stat st {};
    if (::fstat(next.get(), &st) != 0) return look;
    if (S_ISLNK(st.st_mode)) {
      if (!follow || ++links > kMaxLinks) {
        look.end = Look::End::link;
        look.stop = shown / name;
        return look;
      }
      std::string target(PATH_MAX, '\0');
      const ssize_t length = ::readlinkat(next.get(), "", target.data(), target.size());
      if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return look;
      target.resize(static_cast<std::size_t>(length));
      look.keptByOwners = look.keptByOwners && ownersOnly(st);
      // The link's target, resolved on its own, must be a folder that passes
      // `onLink` when more follows it.
      const path linked = target.front() == '/' ? path(target) : here / target;
      Look led = lookUp(linked, true, onLink);
      if (led.end != Look::End::reached) {
        if (led.end == Look::End::absent) {
          // A dangling link: its place is taken as refused.
          look.end = Look::End::link;
          look.stop = shown / name;
          return look;
        }
        look.end = led.end;
        look.stop = led.end == Look::End::link ? shown / name : led.stop;
        return look;
      }
      if (!onLink(st, led.attributes)) {
        look.end = Look::End::link;
        look.stop = shown / name;
        return look;
      }
      look.keptByOwners = look.keptByOwners && led.keptByOwners;
      current = std::move(led.item);
      currentAttributes = led.attributes;
      here = led.resolved;
      shown /= name;
      if (rest.empty()) {
        look.end = Look::End::reached;
        look.resolved = here;
        look.item = std::move(current);
        look.attributes = currentAttributes;
        return look;
      }
      if (!S_ISDIR(currentAttributes.st_mode)) return look;
      continue;
    }
    here /= name;
    shown /= name;
    if (rest.empty()) {
      look.end = Look::End::reached;
      look.resolved = here;
      look.item = std::move(next);
      look.attributes = st;
      return look;
    }
    if (!S_ISDIR(st.st_mode)) return look;
    if (!keptByOwners(st)) look.keptByOwners = false;
    current = std::move(next);
    currentAttributes = st;
  }
  // "/" itself.
  look.end = Look::End::reached;
  look.resolved = here;
  look.item = std::move(current);
  look.attributes = currentAttributes;
  return look;
}

Look lookUp(const path& location, bool follow = false) {
  return lookUp(location, follow, [](const struct stat&, const struct stat&) { return true; });
}

std::string canonicalName(const std::string& name) {
  const auto parsed = Engine::version(name);
  return parsed && canonicalVersion(*parsed) == name ? name : std::string();
}

// The canonical version folders directly in `folder` ("5.2", "10.0"; not
// "05.2", "5.2.0", a link or another user's mount), in no particular
// order; links on the way to `folder` are followed. Nothing when it is
// missing or cannot be read.
std::vector<std::string> versionFolders(const path& folder) {
  const Look look = lookUp(folder, true);
  if (look.end != Look::End::reached || !S_ISDIR(look.attributes.st_mode)) return {};
  const int listing = ::openat(look.item.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return {};
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return {};
  }
  std::vector<std::string> versions;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = canonicalName(entry->d_name);
    if (name.empty()) continue;
    Descriptor item(::openat(::dirfd(stream), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!item.valid() || enteringAnotherUsersMount(item.get(), look.attributes) || ::fstat(item.get(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
      continue;
    versions.push_back(name);
  }
  ::closedir(stream);
  return versions;
}

// Why the places of the user folder `folder` are refused: a link on its
// way, or another user's mount or folder; nothing when they are not. A
// folder that is not there yet is refused only for what stands above it.
std::string refusalOf(const path& folder) {
  const Look look = lookUp(folder);
  switch (look.end) {
    case Look::End::link: return texts::kShown.linkRefused(look.stop.string());
    case Look::End::anotherUser: return texts::kShown.placeOfAnotherUser(look.stop.string());
    case Look::End::reached:
    case Look::End::absent: return {};
  }
  return {};
}

// Blender's own user folder, resolved once: a link on its way (a dotfiles
// manager's ~/.config, say) is followed when the link is the user's or
// root's and the folder it leads to is theirs and nobody else may write it.
// The folder as resolved, and the refusal of every place in it when another
// link stands on the way.
struct OwnFolder {
  path folder;
  std::string refusal;
};

OwnFolder ownFolder(const Engine& engine) {
  const path configured =
      (engine.surroundings.configHome ? *engine.surroundings.configHome : engine.home / ".config") / "blender";
  // The deepest part that is there is resolved; the rest is made below it.
  path there = configured;
  path below;
  while (there.has_relative_path()) {
    const Look look = lookUp(there, true, [](const struct stat& link, const struct stat& led) {
      return ownersOnly(link) && S_ISDIR(led.st_mode) && keptByOwners(led);
    });
    if (look.end == Look::End::reached) {
      if (!S_ISDIR(look.attributes.st_mode)) break;
      return {look.resolved / below, std::string()};
    }
    if (look.end == Look::End::anotherUser) return {configured, texts::kShown.placeOfAnotherUser(look.stop.string())};
    if (look.end == Look::End::link) return {configured, texts::kShown.linkRefused(look.stop.string())};
    below = there.filename() / below;
    there = there.parent_path();
  }
  return {configured, refusalOf(configured)};
}

path flatpakFolder(const Engine& engine) { return engine.home / ".var/app" / kFlatpakId / "config/blender"; }

// The first `blender` on the search path that counts, resolved: the folder
// that holds the real program, whose version folders and "portable" folder
// Blender itself looks for beside it. A program counts only when nobody
// but its user and root could have put it, or a link to it, where it is:
// it, every folder on the way to it and every link followed are theirs,
// and no folder is writable by group or others unless it is root's and
// sticky (/tmp). Nothing when none counts; relative entries of PATH are
// passed over, as the working directory is never looked at.
std::optional<path> firstBlenderFolder(const Engine& engine) {
  for (const path& folder : engine.surroundings.searchPath) {
    if (!folder.is_absolute()) continue;
    const Look look = lookUp(folder / "blender", true);
    if (look.end != Look::End::reached) continue;
    const struct stat& program = look.attributes;
    if (!S_ISREG(program.st_mode) || (program.st_mode & 0111) == 0) continue;
    if (!look.keptByOwners || !ownersOnly(program) || (program.st_mode & (S_IWGRP | S_IWOTH)) != 0) continue;
    return look.resolved.parent_path();
  }
  return std::nullopt;
}

// The version of the installed package "blender" in dpkg's status file:
// "Version: 1:3.4.1+dfsg-2+b1" => "3.4". Nothing when it is not installed
// or the file cannot be read.
std::optional<std::string> dpkgVersion(const path& status) {
  std::string text;
  try {
    if (!vostrel::exists(status) || fm::fileSize(status) > kMaxDpkgStatus) return std::nullopt;
    text = fm::readFile(status);
  } catch (const SystemError&) {
    return std::nullopt;
  }
  // Paragraphs of "Field: value" lines, apart by a blank line.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\n\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view paragraph(text.data() + start, end - start);
    start = end + 2;
    std::map<std::string, std::string, std::less<>> fields;
    std::size_t line = 0;
    while (line < paragraph.size()) {
      std::size_t lineEnd = paragraph.find('\n', line);
      if (lineEnd == std::string_view::npos) lineEnd = paragraph.size();
      const std::string_view content = paragraph.substr(line, lineEnd - line);
      line = lineEnd + 1;
      const std::size_t colon = content.find(": ");
      if (colon == std::string_view::npos || content.front() == ' ') continue;
      fields.emplace(std::string(content.substr(0, colon)), std::string(content.substr(colon + 2)));
    }
    const auto package = fields.find("Package");
    const auto state = fields.find("Status");
    const auto version = fields.find("Version");
    if (package == fields.end() || package->second != "blender" || state == fields.end() ||
        version == fields.end())
      continue;
    // "install ok installed": the last word is the package's state.
    if (!state->second.ends_with(" installed")) continue;
    std::string upstream = version->second;
    if (const std::size_t epoch = upstream.find(':'); epoch != std::string::npos) upstream.erase(0, epoch + 1);
    const auto parsed = Engine::version(upstream);
    if (parsed) return canonicalVersion(*parsed);
  }
  return std::nullopt;
}

std::string userLabel(Home home) {
  switch (home) {
    case Home::own: return texts::kShown.foundUserConfiguration();
    case Home::flatpak: return texts::kShown.foundFlatpakConfiguration();
    case Home::portable: return texts::kShown.foundPortable();
  }
  return texts::kShown.foundUserConfiguration();
}

struct Entry {
  bool userFolder = false;             // the version's user folder exists
  std::vector<std::string> installed;  // the kinds of installed Blender, each once
  std::string refusal;                 // why this place is refused, if it is
};

// One version in one user folder.
struct Key {
  std::string version;
  Home home;
  path root;
  bool operator<(const Key& other) const {
    return std::tie(version, home, root) < std::tie(other.version, other.home, other.root);
  }
};

// In the Mac's style: the user folder that exists, then what is installed.
std::string label(const Key& key, const Entry& entry) {
  std::string text;
  if (entry.userFolder) text = userLabel(key.home);
  for (const std::string& kind : entry.installed) text += (text.empty() ? "" : texts::kShown.foundSeparator()) + kind;
  if (!Engine::supported(key.version)) return texts::kShown.foundBelowMinimum(text, kMinimumBlenderText);
  return entry.userFolder ? text : texts::kShown.foundFirstTime(text);
}

// Collects what one discovery finds.
class Finder {
public:
  // The version folders of a user folder (its "blender" folder); `refusal`
  // refuses each of them, and each place an installed Blender adds there.
  void userFolders(Home home, const path& folder, const std::string& refusal) {
    refusals_[folder] = refusal;
    for (const std::string& version : versionFolders(folder)) {
      Entry& entry = entries_[Key{version, home, folder / version}];
      entry.userFolder = true;
      entry.refusal = refusal;
    }
  }

  // An installed Blender's `versions`, whose add-ons go below `folder`.
  void installed(const std::vector<std::string>& versions, Home home, const path& folder, const std::string& kind) {
    for (const std::string& version : versions) {
      Entry& entry = entries_[Key{version, home, folder / version}];
      entry.refusal = refusals_[folder];
      if (std::find(entry.installed.begin(), entry.installed.end(), kind) == entry.installed.end())
        entry.installed.push_back(kind);
    }
  }

  // A portable Blender keeps one user folder for its one version: the
  // newest version folder beside the program, should there be more.
  void portable(const std::vector<std::string>& versions, const path& folder, const std::string& refusal) {
    if (versions.empty()) return;
    const std::string newest = *std::max_element(versions.begin(), versions.end(), [](const auto& a, const auto& b) {
      return *Engine::version(a) < *Engine::version(b);
    });
    Entry& entry = entries_[Key{newest, Home::portable, folder}];
    entry.userFolder = true;
    entry.refusal = refusal;
  }

  std::vector<Target> targets() const {
    std::vector<std::pair<Key, Entry>> found(entries_.begin(), entries_.end());
    // A version's folders that exist come first: one a Blender has used is
    // the place the user means, ahead of one an installation would create.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      if (a.first.version != b.first.version) return layout::offeredBefore(a.first.version, b.first.version);
      if (a.second.userFolder != b.second.userFolder) return a.second.userFolder;
      return std::tie(a.first.home, a.first.root) < std::tie(b.first.home, b.first.root);
    });
    std::vector<Target> targets;
    for (const auto& [key, entry] : found)
      targets.push_back(Target{key.version, key.root, label(key, entry), entry.refusal});
    return targets;
  }

private:
  std::map<Key, Entry> entries_;
  std::map<path, std::string> refusals_;
};

}  // namespace

const char* systemLayoutName() { return "linux"; }

std::vector<Target> layout::discoverSystem(const Engine& engine) {
  const path& root = engine.surroundings.root;
  const OwnFolder own = ownFolder(engine);
  const path flatpak = flatpakFolder(engine);

  Finder finder;
  finder.userFolders(Home::own, own.folder, own.refusal);
  finder.userFolders(Home::flatpak, flatpak, refusalOf(flatpak));

  finder.installed(versionFolders(root / "usr/share/blender"), Home::own, own.folder,
                   texts::kShown.foundDistributionPackage());
  if (const std::optional<std::string> version = dpkgVersion(root / kDpkgStatus))
    finder.installed({*version}, Home::own, own.folder, texts::kShown.foundDistributionPackage());

  if (const std::optional<path> folder = firstBlenderFolder(engine)) {
    const std::vector<std::string> versions = versionFolders(*folder);
    // Blender takes a "portable" folder beside it, a link included; only
    // one of the user's own is offered, and one reached through a link or
    // another user's is listed as refused.
    const path portable = *folder / "portable";
    const Look look = lookUp(portable);
    if (look.end == Look::End::reached && S_ISDIR(look.attributes.st_mode)) {
      finder.portable(
          versions, portable,
          look.attributes.st_uid == ::geteuid() ? std::string() : texts::kShown.placeOfAnotherUser(portable.string()));
    } else if (look.end == Look::End::link || look.end == Look::End::anotherUser) {
      finder.portable(versions, portable, refusalOf(portable));
    } else {
      finder.installed(versions, Home::own, own.folder, texts::kShown.foundTarball());
    }
  }

  finder.installed(versionFolders(root / "snap/blender/current"), Home::own, own.folder, texts::kShown.foundSnap());

  const path dataHome = engine.surroundings.dataHome ? *engine.surroundings.dataHome : engine.home / ".local/share";
  for (const path& installation : {root / "var/lib/flatpak", dataHome / "flatpak"}) {
    const path files = installation / "app" / kFlatpakId / "current/active/files/blender";
    finder.installed(versionFolders(files), Home::flatpak, flatpak, texts::kShown.foundFlatpak());
  }
  return finder.targets();
}
std::optional<std::string> layout::nothingToOfferSystem(const std::vector<Target>& targets) {
  if (targets.empty()) return texts::kShown.nothingFoundLinux(kMinimumBlenderText);
  if (std::any_of(targets.begin(), targets.end(), [](const Target& t) { return Engine::supported(t.version); }))
    return std::nullopt;
  std::string versions;
  std::vector<std::string> seen;
  for (const Target& target : targets) {
    if (std::find(seen.begin(), seen.end(), target.version) != seen.end()) continue;
    seen.push_back(target.version);
    versions += (versions.empty() ? "" : texts::kShown.versionSeparator()) + target.version;
  }
  return texts::kShown.allBelowMinimum(kMinimumBlenderText, versions);
}

}  // namespace vostrel
