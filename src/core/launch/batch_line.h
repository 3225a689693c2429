#pragma once

#include <string>

#include "window/controls.h"

namespace kw {

// The one line of a batch file, with no line end: "@", the executable, " -iwad ", the IWAD, then
// " -file " and each PWAD entry with a space after it, " -deh " and each patch entry with a space
// after it, and " " with the parameters. Every entry is written as held, selected or not.
std::string batchLine(const std::string& executable, const std::string& iwad, const ListBox& pwads,
                      const ListBox& patches, const std::string& parameters);

// The chosen name with ".bat" added when its file name (the part after the last '/') has no dot.
std::string withBatchExtension(const std::string& path);

} // namespace kw
