// The installer dialogue: the fixed series of boxes from the environment
// check to the final report, over the real engine. What it takes from the
// world, and the words of its last box, are the session's (app/session.h).
#pragma once

#include "app/session.h"

namespace vostrel {

// Runs the dialogue once, from the BLENDER_USER_SCRIPTS check to the success
// or error box. Needs a QApplication. Never throws: every failure ends in the
// one error box, and cancelling either choice ends it without a write.
void dialogue(const DialogueInputs& inputs) noexcept;

}  // namespace vostrel
