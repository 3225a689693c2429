#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kw {

// The Unix socket through which a later start in a program directory asks the copy open there to
// come to the front. It lies in a folder of the user's own that nobody else can enter, named after
// the program directory's device and inode, so every path that reaches the folder (a link, a bind
// mount) finds the same socket; both ends check that the other is the same user.

// The user's folder for the sockets, the same for every start of the user whatever its environment
// says: /run/user/<uid>/kestrune-wadbrook where the system gives the user that folder, else
// /tmp/kestrune-wadbrook-<uid>.
std::string userInstanceFolder();

// Makes the folder (mode 0700) when it is missing. Empty when it is a folder of this user's that no
// one else can enter; otherwise why it can't be used, in a few words.
std::string usePrivateFolder(const std::string& folder);

// The name a folder goes by in the user's folder, from its device and inode ("fd01-3a2c17"), the
// same whichever path reaches it; empty when the folder can't be read.
std::string folderIdentity(const std::string& folder);

// A request is one line of at most this many bytes, its end included.
inline constexpr size_t kMaxRequest = 4096;

// What the open copy answers a later start's request, in one short line.
enum class FrontAnswer {
    None,         // nobody of this user's answered before the deadline
    Raised,       // its window is at the front, or the compositor has the request with the start's token
    NoActivation, // the display can't be asked to raise a window (a compositor without window activation)
    NoToken,      // the display raises a window only with the desktop's token for the start, and none came
    NotRaised,    // an answer of another kind, or one cut short: the window stayed where it was
};

// Hands the token to the copy listening at the path and waits for its answer until the deadline.
// A listener of another user is told nothing.
FrontAnswer askToComeToTheFront(const std::string& path, const std::string& token,
                                std::chrono::steady_clock::time_point deadline);

// The open copy's socket. Its caller's event loop watches descriptor() and each connection it
// accepts; nothing here blocks.
class InstanceSocket {
public:
    InstanceSocket() = default;
    // The socket's name goes with it, so that a start after this copy's end meets no old socket.
    ~InstanceSocket();
    InstanceSocket(const InstanceSocket&) = delete;
    InstanceSocket& operator=(const InstanceSocket&) = delete;

    // Binds the socket at the path, replacing a socket left there by a copy that was killed (the
    // caller holds the folder, which owns the name). Empty on success, else why it failed.
    std::string listen(const std::string& path);
    int descriptor() const { return fd_; }
    // The next waiting connection of this user's, non-blocking (another user's is closed unread);
    // -1 when none waits or the system gives no descriptor for it.
    int accept();

private:
    std::string path_;
    int fd_ = -1;
};

// What reading a connection's request found.
enum class RequestRead {
    Waiting, // no whole line yet
    Line,    // the request: the received text is its line, without its end
    Broken,  // the other end went, or sent what is no request (past 4 KiB, or more after the line)
};
// Appends what has arrived on the connection to received; nothing waits.
RequestRead readRequest(int connection, std::string& received);
// Tells the start that asked whether the window came to the front (as far as the socket takes it
// now); None tells it nothing.
void answerRequest(int connection, FrontAnswer answer);
void closeConnection(int connection);

} // namespace kw
