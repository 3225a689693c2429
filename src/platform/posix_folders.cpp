// The environment, the folders and the files, as the pickers and the search for game folders read them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "posix_platform.h"

namespace kw {

// An unset variable gives nullopt, one set to nothing an empty string.
std::optional<std::string> PosixPlatform::EnvironmentVariable(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

// Stops at the first entry that fits; a folder that can't be resolved or opened returns the look
// as it was made.
FolderLook PosixPlatform::LookInFolder(const std::string& folder, const FileTypes& types)
{
    FolderLook look;
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr)
        return look;
    const std::string path(resolved);
    std::free(resolved);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return look;
    // From here the stream owns fd, which the checks below still use: closedir closes it, and only
    // a failed fdopendir leaves that to us.
    DIR* entries = ::fdopendir(fd);
    if (entries == nullptr) {
        ::close(fd);
        return look;
    }
    look.resolved = path;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // A name that matches needs no execute permission; the others count only if programs are
        // wanted and the user may execute them.
        const bool byName = types.matchesName(name);
        if (!byName && !types.programs())
            continue;
        // A link, or a file system that does not say, is looked at through the link.
        struct stat status {};
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        // With flags 0 fstatat follows links: one to a regular file passes, a dangling one or one
        // to a folder is skipped.
        if (entry->d_type != DT_REG && (::fstatat(fd, entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)))
            continue;
        if (byName || ::faccessat(fd, entry->d_name, X_OK, 0) == 0) {
            look.holdsFile = true;
            break;
        }
    }
    ::closedir(entries);
    return look;
}

// Follows links, so a dangling one is Missing, as is a path whose stat fails for any other reason,
// such as a folder on the way that may not be searched.
PathKind PosixPlatform::KindOfPath(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return PathKind::Missing;
    if (S_ISDIR(status.st_mode))
        return PathKind::Folder;
    // A device or FIFO is OtherFile even with its execute bit set.
    return S_ISREG(status.st_mode) && userMayExecute(path) ? PathKind::Program : PathKind::OtherFile;
}

} // namespace kw
