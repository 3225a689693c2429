#include "own_files.h"

#include <string_view>

#include "launch/response_file.h"
#include "registry.h"
#include "text_file.h"
#include "base/errors.h"
#include "base/paths.h"

namespace kw {
namespace {

// The names the program gives its own files in the program directory.
bool isOwnName(std::string_view name, std::string_view executableName)
{
    return name == kRegistryFileName || name == kLockFileName || equalsIgnoringCase(name, kResponseFileName) ||
           name == executableName;
}

// True when the path is a symbolic link that, followed to its end, names a file of the program
// directory under one of the program's own names, whether that file is there or not: replaceFile
// writes the file a link leads to. The folder is compared by what it is, since a link may spell it
// in any way ("../folder//", an absolute path).
bool leadsToOwnName(const std::string& path, const std::string& programDirectory, std::string_view executableName)
{
    std::string target;
    try {
        target = followLinks(path);
    } catch (const VbError&) {
        // A link that can't be followed leads nowhere: the read or the save says why.
        return false;
    }
    if (target == path || !isOwnName(nameOfPath(target), executableName))
        return false;
    const std::string_view folder = folderOfPath(target);
    return isSameFile(folder.empty() ? std::string(".") : std::string(folder), programDirectory);
}

} // namespace

std::string projectFileNameFault(const std::string& programDirectory, const std::string& name,
                                 const std::string& executablePath)
{
    if (name.empty())
        return "The project has no file name.";
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return "A project file's name holds no folder: the file lies in the program directory.";
    const std::string_view executableName = nameOfPath(executablePath);
    const bool own = isOwnName(name, executableName) ||
                     leadsToOwnName(joinPath(programDirectory, name), programDirectory, executableName);
    return own ? "It is one of the launcher's own files, not a project file." : std::string();
}

} // namespace kw
