#pragma once

#include <string>

namespace kw {

// Why a project can't have this file name: empty text when it can. A project file is a file of the
// program directory, named by its bare name: a name that is empty, holds a '/' or is "." or ".."
// (a hand-edited list) is refused, and so is one of the program's own names (the project list, the
// response file in any letter case, the executable, the open copy's lock), or a symbolic link that
// leads to a file of the program directory under one of them (there or not yet there): a save writes
// through such a link, so it would overwrite the list, be replaced by Play or deleted on closing, or
// replace the program. Another name of an own file's inode (a hard link) is a project file like any:
// a save renames a new file over that name, never into the own file.
std::string projectFileNameFault(const std::string& programDirectory, const std::string& name,
                                 const std::string& executablePath);

} // namespace kw
