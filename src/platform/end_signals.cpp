#include "end_signals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace kw {
namespace {

int pipeEnds[2] = {-1, -1};

void onEndSignal(int number)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already holds a pending signal, which is all the event loop needs to know.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

int holdEndSignals()
{
    if (pipeEnds[0] >= 0)
        return pipeEnds[0];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return -1;
    }
    // Never one of the standard descriptors, even where one was closed: what is written there
    // would be taken for a signal.
    for (int& end : pipeEnds) {
        if (end > STDERR_FILENO)
            continue;
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(end);
        end = moved;
    }
    if (pipeEnds[0] < 0 || pipeEnds[1] < 0) {
        for (int& end : pipeEnds) {
            if (end >= 0)
                ::close(end);
            end = -1;
        }
        return -1;
    }
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
    return pipeEnds[0];
}

int takeEndSignal()
{
    unsigned char byte = 0;
    if (pipeEnds[0] < 0 || ::read(pipeEnds[0], &byte, 1) != 1)
        return 0;
    return byte;
}

} // namespace kw
