#include "own_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <string_view>

#include "launch/response_file.h"
#include "registry.h"
#include "text_file.h"
#include "base/errors.h"
#include "base/paths.h"

namespace kw {
namespace {

// What a file is, whatever names and links lead to it, and how many names it has.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    nlink_t names;
    bool isSame(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The identity of the file the path leads to (links followed); none when nothing is there.
std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity {st.st_dev, st.st_ino, st.st_nlink};
}

bool sameFile(const std::optional<FileIdentity>& a, const FileIdentity& b)
{
    return a && a->isSame(b);
}

// The names the program gives its own files in the program directory.
bool isOwnName(std::string_view name, std::string_view executableName)
{
    return name == kRegistryFileName || name == kLockFileName || equalsIgnoringCase(name, kResponseFileName) ||
           name == executableName;
}

// True when the path, once the symbolic links at its end are followed, names a file of the
// program directory under one of the program's own names, whether that file is there or not.
bool leadsToOwnName(const std::string& path, const std::string& programDirectory, std::string_view executableName)
{
    std::string target;
    try {
        target = followLinks(path);
    } catch (const VbError&) {
        // A link that can't be followed leads nowhere: the read or the save says why.
        return false;
    }
    const std::string_view folder = folderOfPath(target);
    const std::optional<FileIdentity> where = identityOf(folder.empty() ? std::string(".") : std::string(folder));
    const std::optional<FileIdentity> directory = identityOf(programDirectory);
    return where && directory && where->isSame(*directory) && isOwnName(nameOfPath(target), executableName);
}

// True when the existing file is one of the program's own by another name than the one a link
// leads to: a hard link to the list, the lock or the executable, or to the response file under
// any spelling of its name.
bool isOwnFile(const FileIdentity& file, const std::string& programDirectory, const std::string& executablePath)
{
    for (const char* own : {kRegistryFileName, kLockFileName}) {
        if (sameFile(identityOf(joinPath(programDirectory, own)), file))
            return true;
    }
    if (sameFile(identityOf(executablePath), file))
        return true;
    // A file of one name is the response file only under that name, which leadsToOwnName judged:
    // the folder, which may hold thousands of project files, is read only for a file of several.
    if (file.names < 2)
        return false;
    DIR* dir = ::opendir(programDirectory.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (equalsIgnoringCase(entry->d_name, kResponseFileName) &&
            sameFile(identityOf(joinPath(programDirectory, entry->d_name)), file)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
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
    const std::string path = joinPath(programDirectory, name);
    const std::optional<FileIdentity> file = identityOf(path);
    const bool own = isOwnName(name, executableName) || leadsToOwnName(path, programDirectory, executableName) ||
                     (file && isOwnFile(*file, programDirectory, executablePath));
    return own ? "It is one of the launcher's own files, not a project file." : std::string();
}

} // namespace kw
