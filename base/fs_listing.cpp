// namesFromStart (base/fs.h): the one listing of a folder held open, for the
// moves, the clean-ups and the looks below a folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs.h"
#include "base/fs_inner.h"
#include "base/texts.h"

namespace vostrel::fm {

std::vector<std::string> namesFromStart(int folder, const path& shown) {
  const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) inner::raise(texts::attempt::kListDirectory, shown);
  // A duplicate shares the folder's reading position: whatever read it
  // before (a look at it, a listing of it) left it at its end.
  if (::lseek(listing, 0, SEEK_SET) != 0) {
    const int code = errno;
    ::close(listing);
    inner::raise(texts::attempt::kListDirectory, shown, code);
  }
  return inner::names(listing, shown);
}

}  // namespace vostrel::fm
