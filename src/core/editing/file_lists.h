#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class Form1;

// Files dropped from a file manager onto list Index: each path is appended as a stored path, in
// order, unless its entry is already in the list; one message names the files that were skipped.
void dropFiles(Form1& form, int16_t Index, const std::vector<std::string>& paths);

} // namespace kw
