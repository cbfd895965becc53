// The program's command line beyond the self-test: the installer dialogue by
// default, and the same installation for scripts, terminals and management
// tools, without any box or display.
#pragma once

namespace vostrel {

// Exit statuses of the command line.
inline constexpr int kSucceeded = 0;
inline constexpr int kRefused = 1;      // a refusal or a failure, told on standard error
inline constexpr int kUsageError = 2;   // an unknown option or a missing value

// Runs what the arguments ask for (the self-test is chosen before this, by
// the entry point) and returns the exit status:
//   (none)               the installer dialogue
//   --help, -h           the usage, in Chinese and English
//   --version            the program's name and version, its copyright and licence
//   --list               the versions the dialogue would offer, one a line
//   --install VERSION    that version installed without a box
//   --uninstall VERSION  that version's add-on moved into a backup entry
//   --layout NAME        which layout of Blender's folders is read: this
//                        system's own ("linux" on Linux, the default) or
//                        "macos"; with any of the above
// VERSION is written major.minor, as --list prints it ("5.2").
// Anything else is a usage error: one line on standard error and status 2.
int commandLine(int argc, char** argv);

}  // namespace vostrel
