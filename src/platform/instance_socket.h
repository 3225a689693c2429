#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kw {

// The Unix socket through which a later start in a program directory asks the copy open there to
// come to the front. It lies in a folder of the user's own that nobody else can enter, named after
// the program directory's device and inode, so every path that reaches the folder (a link, a bind
// mount) finds the same socket; both ends check that the other is the same user.

// The user's folder for the sockets (and for a program directory's lock when the directory can't
// hold one), the same for every start of the user whatever its environment says:
// /run/user/<uid>/kestrune-wadbrook where the system gives the user that folder, else
// /tmp/kestrune-wadbrook-<uid>.
std::string userInstanceFolder();

// Makes the folder (mode 0700) when it is missing. Empty when it is a folder of this user's that no
// one else can enter; otherwise why it can't be used, in a few words.
std::string usePrivateFolder(const std::string& folder);

// The name a folder goes by in the user's folder, from its device and inode ("fd01-3a2c17"), the
// same whichever path reaches it; empty when the folder can't be read.
std::string folderIdentity(const std::string& folder);

bool fitsSocketAddress(const std::string& path);

// What a lock left in a folder needs to know: whether this user may make files in the folder, and
// whether the process that made the lock is gone (no process of that id runs on this machine).
bool canMakeFilesIn(const std::string& folder);
bool processIsGone(long long processId);

// Hands the token to the copy listening at the path and waits for its answer until the deadline;
// true once it has said its window is at the front. A listener of another user is told nothing.
bool askToComeToTheFront(const std::string& path, const std::string& token,
                         std::chrono::steady_clock::time_point deadline);

// The open copy's end. A request is one line of at most kMaxRequest bytes (the line end included);
// a connection lives at most kConnectionLifetime, and at most kMaxConnections are open at once,
// the others waiting in the socket's queue. Everything runs when the caller's event loop finds
// descriptor() readable and calls takeRequests(); nothing blocks.
class InstanceListener {
public:
    static constexpr size_t kMaxRequest = 4096;
    static constexpr size_t kMaxConnections = 8;
    static constexpr std::chrono::milliseconds kConnectionLifetime {2000};

    struct Request {
        unsigned long long id = 0;
        std::string token; // the line without its end
    };

    InstanceListener() = default;
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Binds the socket at the path, replacing a socket left there by a copy that was killed (the
    // caller holds the folder's lock, which owns the name). Empty on success, else why it failed.
    std::string listen(const std::string& path);
    bool listening() const { return listenFd_ >= 0; }
    // Readable whenever takeRequests() has something to do: a connection, a line, an expiry.
    int descriptor() const { return eventFd_; }
    // Accepts, reads and expires what is due; returns the requests whose line came in since the
    // last call. Each stays open until answered or expired.
    std::vector<Request> takeRequests();
    // Tells the start that asked that the window is at the front, and closes its connection.
    void answerRaised(unsigned long long id);

private:
    struct Connection {
        int fd = -1;
        unsigned long long id = 0;
        std::chrono::steady_clock::time_point expires;
        std::string received;
        bool complete = false;
    };
    void acceptConnections(std::chrono::steady_clock::time_point now);
    // Reads what arrived; false when the connection has to close.
    bool read(Connection& connection, std::vector<Request>& complete);
    void close(size_t index);
    void watch(int fd, bool on);
    // Watches the socket while there is room and accepting is not paused, and sets the timer for
    // the next expiry or the end of the pause.
    void rearm(std::chrono::steady_clock::time_point now);

    std::string path_;
    int listenFd_ = -1;
    int eventFd_ = -1; // an epoll descriptor holding the socket, the connections and the timer
    int timerFd_ = -1;
    bool listenWatched_ = false;
    std::chrono::steady_clock::time_point acceptPausedUntil_ {};
    unsigned long long nextId_ = 1;
    std::vector<Connection> connections_;
};

} // namespace kw
