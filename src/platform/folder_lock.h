#pragma once

#include <string>

namespace kw {

// The program directory held for this process alone by the kernel: flock(2) on the folder itself,
// opened read-only (so a read-only folder is held too), kept open while the lock lives and let go by
// the kernel when the process ends, however it ends. Every path to the folder (a link, a bind mount)
// reaches the same lock. Nothing is written or synced. Where the file system refuses a lock on a
// folder (NFS turns flock into record locks, which want a file open for writing), the lock is on the
// folder's lock file (kLockFileName) instead, which then stays in the folder.
class FolderLock {
public:
    enum class State {
        Held,          // this process holds the folder
        HeldByAnother, // another process (or another lock in this one) holds it
        Refused,       // the file system can't lock it: problem() says why
    };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the folder's lock without waiting, letting go of whatever this one held before.
    State take(const std::string& folder);
    // Takes the lock on the folder's lock file alone, as take() does where the folder's own is refused.
    State takeInLockFile(const std::string& folder);

    State state() const { return state_; }
    // Why the lock was refused, in the system's words; empty otherwise.
    const std::string& problem() const { return problem_; }

private:
    // Locks what fd_ opened, else closes it; the state that leaves.
    State lockOpened();

    int fd_ = -1;
    State state_ = State::Refused;
    std::string problem_;
};

} // namespace kw
