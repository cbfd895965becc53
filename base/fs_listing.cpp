// The listing of a folder: by a descriptor the listing takes (inner::names),
// and of a folder held open, from its start (namesFromStart, base/fs.h), the
// one way the moves, the clean-ups and the looks below a folder list it.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs.h"
#include "base/fs_inner.h"
#include "base/texts.h"

namespace vostrel::fm {

using namespace inner;

namespace {

class DirectoryStream {
public:
  explicit DirectoryStream(DIR* dir) : dir_(dir) {}
  ~DirectoryStream() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  DIR* get() const { return dir_; }

private:
  DIR* dir_;
};

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

namespace inner {

std::vector<std::string> names(int fd, const path& shown) {
  DirectoryStream dir(::fdopendir(fd));
  if (dir.get() == nullptr) {
    const int code = errno;
    ::close(fd);
    raise(texts::kShown.cannotListDirectory, shown, code);
  }
  std::vector<std::string> result;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) raise(texts::kShown.cannotListDirectory, shown);
      return result;
    }
    if (!isDotOrDotDot(entry->d_name)) result.emplace_back(entry->d_name);
  }
}

}  // namespace inner

std::vector<std::string> namesFromStart(int folder, const path& shown) {
  const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) raise(texts::kShown.cannotListDirectory, shown);
  // A duplicate shares the folder's reading position: whatever read it
  // before (a look at it, a listing of it) left it at its end.
  if (::lseek(listing, 0, SEEK_SET) != 0) {
    const int code = errno;
    ::close(listing);
    raise(texts::kShown.cannotListDirectory, shown, code);
  }
  return names(listing, shown);
}

}  // namespace vostrel::fm
