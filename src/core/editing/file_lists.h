#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class Form1;

// Files dropped from a file manager onto list Index: each path is appended as a stored path, in
// order, unless its entry is already in the list. A name a project can't keep, a name that no longer
// exists and a folder are skipped as Add's dialog would refuse them; one message names every file
// that was skipped and why (critical when any was refused).
void dropFiles(Form1& form, int16_t Index, const std::vector<std::string>& paths);

} // namespace kw
