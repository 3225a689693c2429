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

// What a file is, whatever names and links lead to it.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file the path leads to (links followed); none when nothing is there.
std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity {st.st_dev, st.st_ino};
}

// The names the program gives its own files in the program directory.
bool isOwnName(std::string_view name, std::string_view executableName)
{
    return name == kRegistryFileName || name == kLockFileName || name == kSocketFileName ||
           equalsIgnoringCase(name, kResponseFileName) || name == executableName;
}

// True when the file is one the program directory holds under one of the program's own names (the
// response file under any spelling of its name).
bool isOwnFile(const FileIdentity& file, const std::string& programDirectory, const std::string& executablePath)
{
    for (const char* own : {kRegistryFileName, kLockFileName, kSocketFileName}) {
        if (identityOf(joinPath(programDirectory, own)) == file)
            return true;
    }
    if (identityOf(executablePath) == file)
        return true;
    DIR* dir = ::opendir(programDirectory.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (equalsIgnoringCase(entry->d_name, kResponseFileName) &&
            identityOf(joinPath(programDirectory, entry->d_name)) == file) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// True when a save through a link would make the file that is not there yet under one of the
// program's own names, in the program directory.
bool wouldMakeOwnFile(const std::string& path, const std::string& programDirectory, std::string_view executableName)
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
    return where && where == identityOf(programDirectory) && isOwnName(nameOfPath(target), executableName);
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
    const bool own =
        isOwnName(name, executableName) || (file ? isOwnFile(*file, programDirectory, executablePath)
                                                 : wouldMakeOwnFile(path, programDirectory, executableName));
    return own ? "It is one of the launcher's own files, not a project file." : std::string();
}

} // namespace kw
