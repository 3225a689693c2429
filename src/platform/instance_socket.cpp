#include "instance_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace kw {
namespace {

using Clock = std::chrono::steady_clock;

// The open copy's answers, a line each; an answer is read up to this many bytes.
constexpr struct {
    FrontAnswer answer;
    std::string_view line;
} kAnswers[] = {
    {FrontAnswer::Raised, "raised\n"},
    {FrontAnswer::NoActivation, "no-activation\n"},
    {FrontAnswer::NoToken, "no-token\n"},
    {FrontAnswer::NotRaised, "not-raised\n"},
};
constexpr size_t kMaxAnswer = 64;

// Whatever came, once something did: a line this program does not know, or half a line, is an
// open copy that answered without its window coming up.
FrontAnswer answerIn(const std::string& received)
{
    if (received.empty())
        return FrontAnswer::None;
    for (const auto& known : kAnswers) {
        if (received == known.line)
            return known.answer;
    }
    return FrontAnswer::NotRaised;
}

// A deadline that has passed gives 0, with which poll() looks once and returns; a negative number
// would make it wait for ever.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// The path must have passed fitsSocketAddress(), since the copy checks no bounds. The length
// counts the final NUL: with the path field at offset 2, "/tmp/a" gives 2 + 6 + 1 = 9.
socklen_t socketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

// The user on the other end of a connected socket is this program's user.
bool peerIsThisUser(int fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

// Waits until the descriptor is ready for the events or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd ready {fd, events, 0};
        const int polled = ::poll(&ready, 1, remainingMs(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        return polled == 1 && (ready.revents & events) != 0;
    }
}

bool fitsSocketAddress(const std::string& path)
{
    return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path) && path.find('\0') == std::string::npos;
}

} // namespace

std::string userInstanceFolder()
{
    const std::string uid = std::to_string(::geteuid());
    const std::string runtime = "/run/user/" + uid;
    struct stat status {};
    if (::lstat(runtime.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) == 0)
        return runtime + "/kestrune-wadbrook";
    return "/tmp/kestrune-wadbrook-" + uid;
}

// Returns why the folder can't be used, or an empty string when it can. One that exists already is
// accepted, but goes through the same checks as a new one.
std::string usePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::strerror(errno);
    // lstat: a link there, even to a folder of the user's, is someone's way into another folder.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return "it is not a folder";
    if (status.st_uid != ::geteuid())
        return "it belongs to another user";
    if ((status.st_mode & 077) != 0) {
        char mode[64];
        std::snprintf(mode, sizeof mode, "others may enter it (mode %04o)",
                      static_cast<unsigned>(status.st_mode & 07777));
        return mode;
    }
    return {};
}

// stat() follows links, so a link and its target give one name: device 0x801 with inode 0x1a2b
// becomes "801-1a2b". Empty when the folder can't be examined; SingleInstance then has neither a
// second lock nor a socket.
std::string folderIdentity(const std::string& folder)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return {};
    char name[48];
    std::snprintf(name, sizeof name, "%" PRIxMAX "-%" PRIxMAX, static_cast<uintmax_t>(status.st_dev),
                  static_cast<uintmax_t>(status.st_ino));
    return name;
}

FrontAnswer askToComeToTheFront(const std::string& path, const std::string& token, Clock::time_point deadline)
{
    if (!fitsSocketAddress(path))
        return FrontAnswer::None;
    // Non-blocking: a copy that hangs with a full queue of requests must not hang this start too.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return FrontAnswer::None;
    sockaddr_un address {};
    const socklen_t length = socketAddress(path, address);
    // The request is one line; a token that would not fit is left out, and the window still comes up.
    std::string line = token;
    std::erase(line, '\n');
    if (line.size() + 1 > kMaxRequest)
        line.clear();
    line += '\n';
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && peerIsThisUser(fd)) {
        size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline))
                continue;
            else
                break;
        }
        char buffer[64];
        while (sent == line.size() && answer.find('\n') == std::string::npos && answer.size() < kMaxAnswer) {
            if (!waitFor(fd, POLLIN, deadline))
                break;
            const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, kMaxAnswer - answer.size()));
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answerIn(answer);
}

InstanceSocket::~InstanceSocket()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

std::string InstanceSocket::listen(const std::string& path)
{
    if (fd_ >= 0)
        return {};
    if (!fitsSocketAddress(path))
        return "the path is too long for a socket's address";
    // A socket left by a copy that was killed: whoever holds the folder owns the socket's name.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
        ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::strerror(errno);
    sockaddr_un address {};
    const socklen_t length = socketAddress(path, address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        return std::strerror(error);
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return std::strerror(error);
    }
    fd_ = fd;
    path_ = path;
    return {};
}

int InstanceSocket::accept()
{
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED))
            continue;
        if (fd < 0 || peerIsThisUser(fd))
            return fd;
        ::close(fd);
    }
}

RequestRead readRequest(int connection, std::string& received)
{
    // One byte past the limit is enough to tell an over-long request.
    char buffer[kMaxRequest + 1];
    for (;;) {
        const ssize_t n = ::recv(connection, buffer, kMaxRequest + 1 - received.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return RequestRead::Waiting;
        // The start that asked has gone, or the connection broke, before its line was whole.
        if (n <= 0)
            return RequestRead::Broken;
        received.append(buffer, static_cast<size_t>(n));
        const size_t end = received.find('\n');
        if (end != std::string::npos) {
            // Anything after the line end is no request of this program's.
            if (end + 1 != received.size())
                return RequestRead::Broken;
            received.pop_back();
            return RequestRead::Line;
        }
        if (received.size() >= kMaxRequest)
            return RequestRead::Broken;
    }
}

void answerRequest(int connection, FrontAnswer answer)
{
    for (const auto& known : kAnswers) {
        if (known.answer == answer)
            ::send(connection, known.line.data(), known.line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void closeConnection(int connection)
{
    ::close(connection);
}

} // namespace kw
