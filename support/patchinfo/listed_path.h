#pragma once

#include <string>
#include <string_view>

namespace vexmor {

// Why a path of the checksum list cannot name a file below the launcher folder on every system the
// list is published for; empty when it can. A listed path is relative, '/'-separated UTF-8 whose
// names Windows takes as they are written: nothing that leaves the folder (a leading '/', '..', a
// drive), names a device or a data stream, or that Windows would shorten into another name.
std::string ListedPathProblem(std::string_view path);

// Turns a listed path into the form in which Windows compares file names: letters folded to upper
// case (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic). Two listed paths with the same folded
// form are one file there. In place, so that a list of paths can be folded in one buffer.
void FoldLetterCase(std::string& path);

}  // namespace vexmor
