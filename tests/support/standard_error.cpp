/*
 * Swaps descriptor 2 for another output and puts the old one back on destruction. The constructor
 * opens the output, keeps a duplicate of the old descriptor and then lays the new one over it; if
 * the opening fails, descriptor 2 stays as it was. Tests read the far end with readAll, or use
 * fill to leave the output with no room.
 */
#include "standard_error.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kw::test {

OnStandardError::OnStandardError(Output output)
{
    int fds[2] = {-1, -1};
    if (output == Output::Pipe && ::pipe2(fds, O_CLOEXEC) == 0) {
        ours = fds[1];
        reader = fds[0];
    } else if (output == Output::Socket && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
        ours = fds[0];
        reader = fds[1];
        // Smaller than the long lines of the tests; the system's default may not be.
        const int size = 65536;
        ::setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    } else if (output == Output::Terminal) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        reader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (reader >= 0 && ::grantpt(reader) == 0 && ::unlockpt(reader) == 0)
            ours = ::open(::ptsname(reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (reader >= 0)
        ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) | O_NONBLOCK);
    if (ours >= 0) {
        // The copy is numbered 3 or higher, so it can't land on a standard descriptor that happens
        // to be closed.
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        ::dup2(ours, STDERR_FILENO);
    }
}

OnStandardError::OnStandardError(const std::string& path)
{
    ours = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (ours >= 0) {
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        ::dup2(ours, STDERR_FILENO);
    }
}

OnStandardError::~OnStandardError()
{
    if (saved_ >= 0) {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    for (const int fd : {ours, reader}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::string OnStandardError::readAll(std::chrono::milliseconds quiet) const
{
    std::string received;
    char buffer[4096];
    pollfd ready {reader, POLLIN, 0};
    // Each read starts the quiet time afresh, so the total wait can be longer than quiet. A
    // timeout, an end of file or a read error ends the loop.
    while (::poll(&ready, 1, static_cast<int>(quiet.count())) == 1) {
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\r')
                received += buffer[i];
        }
    }
    return received;
}

void OnStandardError::fill() const
{
    const std::string link = "/proc/self/fd/" + std::to_string(ours);
    // Opening the link gives a new file description, so O_NONBLOCK doesn't reach the one behind
    // descriptor 2.
    const int own = ::open(link.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0)
        return;
    // A pipe takes a block this small whole or not at all, so up to 1023 bytes can stay free for
    // the single writes below.
    const std::string block(1024, 'x');
    while (::write(own, block.data(), block.size()) > 0 || errno == EINTR) {
    }
    // What is left, byte by byte.
    while (::write(own, "x", 1) == 1 || errno == EINTR) {
    }
    ::close(own);
}

} // namespace kw::test
