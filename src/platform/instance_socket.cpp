/*
 * Carries a one-line request from a later start of the program to the running one over a Unix
 * socket, and the answer back. The asking side waits at most until its deadline; the listening
 * side does not wait, since one epoll descriptor covers its listening socket, its unfinished
 * connections and a timer. Each takeRequests() pass reads, drops what has expired, accepts and
 * re-arms the timer. A finished request keeps its connection until answerRaised() gets its id or
 * its lifetime ends.
 */
#include "instance_socket.h"

#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace kw {
namespace {

using Clock = std::chrono::steady_clock;

// What the open copy answers once its window is at the front.
constexpr char kRaised[] = "raised\n";
// How long accepting rests after the system refused a connection a descriptor (or memory), so
// that a full descriptor table never keeps the window's thread busy.
constexpr std::chrono::milliseconds kAcceptPause {100};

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

bool fitsSocketAddress(const std::string& path)
{
    return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path) && path.find('\0') == std::string::npos;
}

bool canMakeFilesIn(const std::string& folder)
{
    return ::access(folder.c_str(), W_OK) == 0;
}

// Signal 0 is not delivered, only checked. A process of another user fails with EPERM, so it
// counts as running; ids of 0 and below would address process groups.
bool processIsGone(long long processId)
{
    return processId > 0 && ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}

// True only for the exact answer. No listener, a full queue, another user's socket and a passed
// deadline all give false, after which claim() tries the locks again.
bool askToComeToTheFront(const std::string& path, const std::string& token, Clock::time_point deadline)
{
    if (!fitsSocketAddress(path))
        return false;
    // Non-blocking: a copy that hangs with a full queue of requests must not hang this start too.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    const socklen_t length = socketAddress(path, address);
    // The request is one line; a token that would not fit is left out, and the window still comes up.
    std::string line = token;
    // A line end inside the token would finish the request early, and the listener refuses a
    // request with bytes after its line end.
    std::erase(line, '\n');
    if (line.size() + 1 > InstanceListener::kMaxRequest)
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
        // The answer may come in pieces, "rai" and then "sed" with the line end. Eight bytes
        // (sizeof kRaised) without a line end stop the reading, as they can't be the answer.
        while (sent == line.size() && answer.find('\n') == std::string::npos && answer.size() < sizeof kRaised) {
            if (!waitFor(fd, POLLIN, deadline))
                break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answer == kRaised;
}

InstanceListener::~InstanceListener()
{
    // Connections go first, because close() still uses the epoll descriptor to unregister them.
    while (!connections_.empty())
        close(connections_.size() - 1);
    if (timerFd_ >= 0)
        ::close(timerFd_);
    if (eventFd_ >= 0)
        ::close(eventFd_);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

// Returns an empty string on success, else the reason. The listening descriptor is stored only
// after everything was made, so listenFd_ >= 0 means that the epoll and timer descriptors exist
// too; a second call then changes nothing.
std::string InstanceListener::listen(const std::string& path)
{
    if (listenFd_ >= 0)
        return {};
    if (!fitsSocketAddress(path))
        return "the path is too long for a socket's address";
    // A socket left by a copy that was killed: whoever holds the lock owns the socket's name.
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
    eventFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (::listen(fd, static_cast<int>(kMaxConnections)) != 0 || eventFd_ < 0 || timerFd_ < 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        for (int* made : {&eventFd_, &timerFd_}) {
            if (*made >= 0)
                ::close(*made);
            *made = -1;
        }
        return std::strerror(error);
    }
    listenFd_ = fd;
    path_ = path;
    watch(timerFd_, true);
    rearm(Clock::now());
    return {};
}

void InstanceListener::watch(int fd, bool on)
{
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(eventFd_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &event);
}

std::vector<InstanceListener::Request> InstanceListener::takeRequests()
{
    std::vector<Request> complete;
    if (listenFd_ < 0)
        return complete;
    epoll_event events[kMaxConnections + 2];
    const int ready = ::epoll_wait(eventFd_, events, static_cast<int>(std::size(events)), 0);
    for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        if (fd == timerFd_) {
            uint64_t expirations = 0;
            // Reading clears the expiry; otherwise the epoll descriptor would stay readable.
            [[maybe_unused]] const ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
        } else if (fd != listenFd_) {
            // Looked up for each event, because close() shifts the indexes. Nothing is accepted
            // inside this loop, so a closed descriptor number can't return as a new connection
            // within the batch.
            const auto at = std::find_if(connections_.begin(), connections_.end(),
                                         [fd](const Connection& connection) { return connection.fd == fd; });
            if (at != connections_.end() && !read(*at, complete))
                close(static_cast<size_t>(at - connections_.begin()));
        }
    }
    const auto now = Clock::now();
    // Backwards, since close(i) moves the later entries down. Finished requests expire too;
    // answering one later finds no such id and does nothing.
    for (size_t i = connections_.size(); i-- > 0;) {
        if (connections_[i].expires <= now)
            close(i);
    }
    // Accepted last, so that a connection closed above makes room at once.
    acceptConnections(now);
    rearm(now);
    return complete;
}

void InstanceListener::acceptConnections(Clock::time_point now)
{
    while (connections_.size() < kMaxConnections && now >= acceptPausedUntil_) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // No descriptor or memory left: the queued connection stays readable, so accepting
            // rests a moment instead of being asked again at once.
            if (errno != EAGAIN)
                acceptPausedUntil_ = now + kAcceptPause;
            return;
        }
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        Connection& connection = connections_.emplace_back();
        connection.fd = fd;
        // Descriptor numbers are reused after a close, while ids count up, so a late answer can't
        // reach a newer connection.
        connection.id = nextId_++;
        connection.expires = now + kConnectionLifetime;
        watch(fd, true);
    }
}

// Returns false when the caller must close the connection; closing it here would erase the entry
// that the reference names.
bool InstanceListener::read(Connection& connection, std::vector<Request>& complete)
{
    if (connection.complete)
        return true;
    // One byte past the limit is enough to tell an over-long request.
    char buffer[kMaxRequest + 1];
    for (;;) {
        // Never 0, as reading ends once the received text exceeds kMaxRequest; a recv() of 0 bytes
        // would look like the peer's hang-up.
        const size_t room = kMaxRequest + 1 - connection.received.size();
        const ssize_t n = ::recv(connection.fd, buffer, room, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // The start that asked has gone, or the connection broke, before its line was whole.
        if (n <= 0)
            return false;
        connection.received.append(buffer, static_cast<size_t>(n));
        if (connection.received.find('\n') != std::string::npos || connection.received.size() > kMaxRequest)
            break;
    }
    const size_t end = connection.received.find('\n');
    // Kept only while the missing line end would still fit within kMaxRequest.
    if (end == std::string::npos)
        return connection.received.size() < kMaxRequest;
    // Anything after the line end is no request of this program's.
    if (end + 1 != connection.received.size())
        return false;
    connection.complete = true;
    // The connection stays open for the answer, but unwatched: if the asker hung up meanwhile,
    // epoll would report it over and over.
    watch(connection.fd, false);
    complete.push_back({connection.id, connection.received.substr(0, end)});
    return true;
}

// An id whose connection has expired is ignored. The freed place is offered to the queue at once,
// since the listening socket goes unwatched while the table is full.
void InstanceListener::answerRaised(unsigned long long id)
{
    const auto at = std::find_if(connections_.begin(), connections_.end(),
                                 [id](const Connection& connection) { return connection.id == id; });
    if (at == connections_.end())
        return;
    ::send(at->fd, kRaised, std::strlen(kRaised), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(static_cast<size_t>(at - connections_.begin()));
    const auto now = Clock::now();
    acceptConnections(now);
    rearm(now);
}

void InstanceListener::close(size_t index)
{
    Connection& connection = connections_[index];
    if (!connection.complete)
        watch(connection.fd, false);
    ::close(connection.fd);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Must follow every change to the connections or the pause. The listening socket is watched only
// while a connection could be accepted; otherwise a queued one would keep the epoll descriptor
// readable and the event loop spinning.
void InstanceListener::rearm(Clock::time_point now)
{
    const bool room = connections_.size() < kMaxConnections && now >= acceptPausedUntil_;
    if (room != listenWatched_) {
        watch(listenFd_, room);
        listenWatched_ = room;
    }
    Clock::time_point next = Clock::time_point::max();
    for (const Connection& connection : connections_)
        next = std::min(next, connection.expires);
    if (now < acceptPausedUntil_)
        next = std::min(next, acceptPausedUntil_);
    itimerspec timer {};
    // The earliest end wins: connections expiring in 800 and 300 ms and a pause ending in 100 ms
    // set the timer to 100 ms. With none of them the zero value disarms it.
    if (next != Clock::time_point::max()) {
        // At least a nanosecond: a zero value would disarm the timer instead.
        const auto wait = std::max<Clock::duration>(next - now, std::chrono::nanoseconds(1));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timer.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        timer.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    ::timerfd_settime(timerFd_, 0, &timer, nullptr);
}

} // namespace kw
