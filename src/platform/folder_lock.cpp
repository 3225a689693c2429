#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/paths.h"
#include "storage/registry.h"

namespace kw {
namespace {

// Locks what the descriptor opened, else closes it: 0, or the errno of the open or the lock.
int lockOrClose(int& fd)
{
    if (fd < 0)
        return errno;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int refused = errno;
        ::close(std::exchange(fd, -1));
        return refused;
    }
    return 0;
}

} // namespace

FolderLock FolderLock::take(const std::string& folder)
{
    FolderLock lock;
    lock.fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int refused = lockOrClose(lock.fd_);
    if (refused == 0) {
        lock.state_ = State::Held;
        return lock;
    }
    if (refused == EWOULDBLOCK) {
        lock.state_ = State::HeldByAnother;
        return lock;
    }
    FolderLock inFile = takeInLockFile(folder);
    if (inFile.state_ == State::Refused)
        inFile.problem_ = std::string(std::strerror(refused)) + "; its lock file: " + inFile.problem_;
    return inFile;
}

FolderLock FolderLock::takeInLockFile(const std::string& folder)
{
    FolderLock lock;
    // Opened for writing, which a record lock on a network file system needs; nothing is written.
    lock.fd_ = ::open(joinPath(folder, kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int refused = lockOrClose(lock.fd_);
    lock.state_ = refused == 0 ? State::Held : refused == EWOULDBLOCK ? State::HeldByAnother : State::Refused;
    if (lock.state_ == State::Refused)
        lock.problem_ = std::strerror(refused);
    return lock;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_), problem_(std::move(other.problem_))
{}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        state_ = other.state_;
        problem_ = std::move(other.problem_);
    }
    return *this;
}

} // namespace kw
