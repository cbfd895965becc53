// vostrel-install-once HOME APP PAYLOAD VERSION: one installation of the
// add-on from PAYLOAD into VERSION's user directory below HOME, as the
// dialogue would run it after the final confirmation, in a process of its own
// so that tests can kill it at any moment or run two at once.
//
// Exit status 0 after success (the backup entry, if one was made, on standard
// output), 1 with the error's message on standard error, 2 for a wrong call.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "base/fs.h"
#include "base/texts.h"
#include "engine/engine.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s HOME APP PAYLOAD VERSION\n", argv[0]);
    return 2;
  }
  vostrel::fm::bind();
  const vostrel::Engine engine{argv[1], argv[2]};
  const vostrel::Target target{argv[4], engine.base() / argv[4], vostrel::texts::kShown.foundUserConfiguration()};
  try {
    if (const std::optional<std::filesystem::path> backup = engine.install(target, argv[3], true))
      std::printf("%s\n", backup->c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
