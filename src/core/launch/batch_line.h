#pragma once

#include <string>

#include "window/controls.h"

namespace kw {

// The saved game as a /bin/sh script: "#!/bin/sh", LF, then one line and its LF: the executable,
// " -iwad ", the IWAD, then " -file " and each PWAD entry with a space after it, " -deh " and each
// patch entry with a space after it, and " " with the parameters. Every entry is written, selected
// or not. A field or entry in stored-path form (a double quote at each end) gets a backslash before
// each \ $ ` and " between its quotes, so the shell hands the port the path unchanged; any other
// text, and the parameters, is written as it stands, for the user's own shell words.
std::string batchScript(const std::string& executable, const std::string& iwad, const ListBox& pwads,
                        const ListBox& patches, const std::string& parameters);

// The extension a batch file name gets, without its dot.
inline constexpr const char* kBatchExtension = "bat";

// The chosen name with ".bat" added when its file name (the part after the last '/') has no dot.
std::string withBatchExtension(const std::string& path);

} // namespace kw
