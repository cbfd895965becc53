// The interactive installer mode: a fixed series of modal boxes.
#pragma once

namespace vostrel {

// Runs the installer dialogue to its end and returns the process status: 0
// whatever the user chose or saw, non-zero only when no window can be shown
// at all (then one line on standard error says so).
int gui(int argc, char** argv);

}  // namespace vostrel
