// Runs a program (the extractor, archive/extractor.h) and turns its failure
// into the user's message.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vostrel {

// A program that could not be started at all (missing, not executable, ...)
// is a failed system call like any other: a SystemError with
// texts::kShown.cannotStartProgram (base/texts.h), never texts::kShown.extractionFailed,
// the message only a program that ran and failed produces.

// Starts `path` directly with `arguments` (no shell), captures its standard
// error and waits for it. Returns when it exited with status 0; otherwise throws
// InstallError texts::kShown.extractionFailed with its standard error (or
// texts::kShown.extractorOutputUnreadable when that is not UTF-8); when a signal
// ended it, texts::kShown.extractorEndedBySignal with the signal's name ("SIGXFSZ"),
// and after a newline what it wrote, if anything. Throws SystemError when it
// cannot be started. With `workingDirectory` (an open directory's descriptor)
// the program starts in that very folder, whatever its name leads to
// meanwhile; otherwise in the installer's own.
void run(const std::string& path, const std::vector<std::string>& arguments, int workingDirectory = -1);

}  // namespace vostrel
