#include "testsupport/support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/ids.h"
#include "base/move.h"

namespace vostrel::testing {

namespace fs = std::filesystem;

namespace {

fs::path temporaryBase() {
  const char* env = std::getenv("TMPDIR");
  return (env != nullptr && *env != '\0') ? fs::path(env) : fs::path("/tmp");
}

}  // namespace

TempDir::TempDir() : TempDir(temporaryBase()) {}

TempDir::TempDir(const fs::path& parent) {
  std::string pattern = (fs::canonical(parent) / "vostrel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // A test may leave read-only folders behind; open them up so removal works
  // for a normal user too.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::optional<TempDir> folderOnAnotherFileSystem(const fs::path& than) {
  struct stat shm {};
  struct stat here {};
  if (::stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) || ::stat(than.c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    return std::nullopt;
  try {
    return TempDir("/dev/shm");
  } catch (const std::system_error&) {
    return std::nullopt;  // not writable here
  }
}

void writeFileWithParents(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string readWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  // In blocks, not a character at a time through an iterator: the sanitizer
  // build is unoptimised, and the extractor's agreement test snapshots every
  // file of a thousand fuzz inputs' trees.
  std::string bytes;
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  return bytes;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) found.push_back(entry.path().filename().string());
  return found;
}

void PrintTo(const Item& item, std::ostream* out) {
  *out << item.type << ' ' << std::oct << item.mode << std::dec << ' ' << item.content.size() << " bytes";
  if (item.type == 'l') *out << " -> " << item.content;
}

static Item describe(const fs::path& item) {
  struct stat st {};
  if (lstat(item.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), item.string());
  Item result{'?', static_cast<mode_t>(st.st_mode & 07777), {}};
  if (S_ISREG(st.st_mode)) {
    result.type = 'f';
    result.content = readWholeFile(item);
  } else if (S_ISDIR(st.st_mode)) {
    result.type = 'd';
  } else if (S_ISLNK(st.st_mode)) {
    result.type = 'l';
    result.content = fs::read_symlink(item).string();
  }
  return result;
}

Snapshot snapshot(const fs::path& root) {
  Snapshot result;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return result;
  result[""] = describe(root);
  if (result[""].type != 'd') return result;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    result[it->path().lexically_relative(root).string()] = describe(it->path());
  return result;
}

Snapshot without(Snapshot tree, const std::string& prefix) {
  std::erase_if(tree, [&](const auto& item) { return item.first == prefix || item.first.starts_with(prefix + "/"); });
  return tree;
}

const fm::CrossingRules& plainMoves() {
  static const fm::CrossingRules rules = [] {
    fm::CrossingRules plain;
    plain.hiddenName = [](std::string_view name) { return "." + std::string(name) + ".moving-" + uuidString(); };
    return plain;
  }();
  return rules;
}

void plantTree(const fs::path& root) {
  writeFileWithParents(root / "a.txt", "alpha");
  writeFileWithParents(root / "sub/deeper/b.bin", std::string("\0\x01\xff", 3));
  writeFileWithParents(root / "sub/run.sh", "#!/bin/sh\n");
  fs::create_directories(root / "empty");
  fs::create_symlink("sub/run.sh", root / "relative-link");
  fs::create_symlink("/nonexistent/target", root / "dangling-link");
  ::chmod((root / "a.txt").c_str(), 0640);
  ::chmod((root / "sub/run.sh").c_str(), 0755);
  ::chmod((root / "sub/deeper/b.bin").c_str(), 0600);
  ::chmod((root / "sub/deeper").c_str(), 0750);
  ::chmod((root / "empty").c_str(), 0711);
  ::chmod(root.c_str(), 0755);
}

void expectFailure(const fs::path& root, const std::function<void()>& operation, const FailedSentence& cannot,
                   const fs::path& item, int code, const fs::path& destination) {
  const Snapshot before = snapshot(root);
  try {
    operation();
    ADD_FAILURE() << "no error";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.path(), item);
    EXPECT_EQ(error.destination(), destination);
    EXPECT_EQ(error.code(), code) << error.what();
    const std::string reason = std::strerror(code);
    const std::string told = std::holds_alternative<Text<2>>(cannot)
                                 ? std::get<Text<2>>(cannot)(item.string(), reason)
                                 : std::get<Text<3>>(cannot)(item.string(), destination.string(), reason);
    EXPECT_EQ(error.what(), told);
  }
  EXPECT_EQ(snapshot(root), before);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  set(value);
}

ScopedEnvironment::~ScopedEnvironment() { set(old_ ? old_->c_str() : nullptr); }

void ScopedEnvironment::set(const char* value) const {
  if (value != nullptr)
    ::setenv(name_.c_str(), value, 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace vostrel::testing
