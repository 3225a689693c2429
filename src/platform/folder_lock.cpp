/*
 * Holds a folder through flock on one open descriptor, fd_. Both ways of taking it open into fd_
 * and go straight to lockOpened(), which reads the errno that a failed open left.
 */
#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/paths.h"
#include "storage/registry.h"

namespace kw {

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FolderLock::State FolderLock::lockOpened()
{
    int refused = fd_ < 0 ? errno : 0;
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // Saved before close, which may change errno; fd_ at -1 then ends the loop.
        refused = errno;
        ::close(fd_);
        fd_ = -1;
    }
    state_ = refused == 0 ? State::Held : refused == EWOULDBLOCK ? State::HeldByAnother : State::Refused;
    problem_ = state_ == State::Refused ? std::strerror(refused) : "";
    return state_;
}

FolderLock::State FolderLock::take(const std::string& folder)
{
    // Another descriptor's flock conflicts even within one process, so the old lock goes first.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // HeldByAnother returns here too: going on to the lock file could give two processes a lock
    // each.
    if (lockOpened() != State::Refused)
        return state_;
    // Copied because takeInLockFile() overwrites problem_.
    const std::string onTheFolder = problem_;
    if (takeInLockFile(folder) == State::Refused)
        problem_ = onTheFolder + "; its lock file: " + problem_;
    return state_;
}

FolderLock::State FolderLock::takeInLockFile(const std::string& folder)
{
    if (fd_ >= 0)
        ::close(fd_);
    // Opened for writing, which a record lock on a network file system needs; nothing is written.
    fd_ = ::open(joinPath(folder, kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return lockOpened();
}

} // namespace kw
