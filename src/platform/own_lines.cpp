#include "own_lines.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>

namespace kw {
namespace {

// How much of a text a write passed on, and whether the output can take nothing more at all.
struct Written {
    size_t taken = 0;
    bool broken = false;
};

// A pipe whose reader has gone fails the write with EPIPE instead of ending the program: SIGPIPE
// is held on this thread meanwhile, and the one the write raised is taken back.
ssize_t writeHoldingPipeSignal(int fd, const char* data, size_t size)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t waiting;
    sigpending(&waiting);
    const bool waitingAlready = sigismember(&waiting, SIGPIPE) == 1;
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !waitingAlready) {
        const timespec now {};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return written;
}

// Passes on as much of data as the output on the descriptor takes now.
Written writeNow(int fd, std::string_view data)
{
    struct stat given {};
    if (::fstat(fd, &given) != 0)
        return {.broken = true};
    const bool socket = S_ISSOCK(given.st_mode);
    const bool ownDescription = S_ISFIFO(given.st_mode) || (S_ISCHR(given.st_mode) && ::isatty(fd));
    int out = fd;
    if (ownDescription) {
        // Fails with EACCES for another user's terminal or pipe.
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        out = ::open(link.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (out < 0)
            return {.broken = true};
    }
    Written result;
    while (result.taken < data.size()) {
        const char* const from = data.data() + result.taken;
        const size_t left = data.size() - result.taken;
        const ssize_t written =
            socket ? ::send(out, from, left, MSG_DONTWAIT | MSG_NOSIGNAL) : writeHoldingPipeSignal(out, from, left);
        if (written > 0) {
            result.taken += static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            // No room now; or a reader gone, a terminal hung up, a full disk: nothing more goes there.
            result.broken = written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    if (ownDescription)
        ::close(out);
    return result;
}

// The rest of a line whose start went out, and where it goes.
struct Unfinished {
    std::mutex mutex;
    int fd = -1;
    std::string rest;
};

Unfinished& unfinished()
{
    // Never destroyed: a thread of Qt's may write a warning while the program ends.
    static auto* const kept = new Unfinished;
    return *kept;
}

} // namespace

bool writeOwnLine(int standardDescriptor, std::string_view text)
{
    std::string line(text);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    Unfinished& state = unfinished();
    const std::lock_guard lock(state.mutex);
    if (!state.rest.empty()) {
        const Written finished = writeNow(state.fd, state.rest);
        state.rest.erase(0, finished.broken ? state.rest.size() : finished.taken);
        if (!state.rest.empty())
            return false;
    }
    const Written written = writeNow(standardDescriptor, line);
    if (written.taken > 0 && written.taken < line.size() && !written.broken) {
        state.fd = standardDescriptor;
        state.rest = line.substr(written.taken);
    }
    return written.taken == line.size();
}

} // namespace kw
