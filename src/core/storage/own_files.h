#pragma once

#include <string>

namespace kw {

// Why a project can't have this file name: empty text when it can. A project file is a file of the
// program directory, named by its bare name: a name that is empty, holds a '/' or is "." or ".."
// (a hand-edited list) is refused, and so is one that leads to one of the program's own files (the
// project list, the response file in any letter case, the executable, the open copy's lock),
// whatever the spelling: by its text, by where its symbolic links lead (to a file there or not yet
// there), and by what an existing file is (the same device and inode as an own file, through a
// hard link). Such a file would be overwritten by the list, replaced by Play or deleted on closing,
// or would replace the program, so it is never read or written as a project.
std::string projectFileNameFault(const std::string& programDirectory, const std::string& name,
                                 const std::string& executablePath);

} // namespace kw
