// Stands in for the installer dialogue until it is built.
#include <cstdio>

#include "app/gui.h"

namespace vostrel {

int gui(int, char**) {
  std::fputs("vostrel-installer: the installer dialogue is not available yet; use --self-test --fixtures <folder>.\n",
             stderr);
  return 2;
}

}  // namespace vostrel
