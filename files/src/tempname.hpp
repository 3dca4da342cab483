// The temporary-file name pattern that both platforms' temporary files share.
#pragma once

#include <string>

namespace tq {

// A new random name of the pattern for a file beside `targetFileName` (a name, no folder).
std::string NewTemporaryFileName(const std::string& targetFileName);

// Names are random: a clash only makes another attempt, and this many clashes in a row means
// something else is wrong with the folder.
inline constexpr int kTemporaryNameAttempts = 100;

}  // namespace tq
