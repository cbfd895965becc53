#include "tools/addon.h"

#include <algorithm>
#include <stdexcept>

#include "tools/output.h"

namespace vostrel::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kAddonFiles = 5;
constexpr const char* kPackage = "vostrel/";

// A name Python can import as a module, which also keeps the names plain
// text wherever they are written down (archive, generated source).
bool importable(const std::string& fileName) {
  const std::string stem = fileName.substr(0, fileName.size() - 3);
  if (stem.empty() || (stem[0] >= '0' && stem[0] <= '9')) return false;
  return std::all_of(stem.begin(), stem.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

std::vector<zipwriter::Entry> addonEntries(const fs::path& directory) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& item : fs::directory_iterator(directory)) {
    if (item.path().extension() == ".py" && item.is_regular_file()) files.push_back(item.path());
  }
  // Sorted by the bytes of the name, so no locale or file system decides.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  const bool hasInit =
      std::any_of(files.begin(), files.end(), [](const fs::path& f) { return f.filename() == "__init__.py"; });
  if (files.size() != kAddonFiles || !hasInit) {
    throw std::runtime_error(directory.string() + " must hold exactly five *.py files, __init__.py among them; found " +
                             std::to_string(files.size()));
  }
  for (const fs::path& f : files) {
    if (!importable(f.filename().string())) throw std::runtime_error("not a module name: " + f.string());
  }
  std::vector<zipwriter::Entry> entries;
  for (const fs::path& f : files) entries.push_back(zipwriter::file(kPackage + f.filename().string(), readFile(f)));
  return entries;
}

}  // namespace vostrel::tools
