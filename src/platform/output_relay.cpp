#include "output_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kw {

namespace {

// What one relay reads into and keeps. Static: only a relay's process writes it, so in this
// program it is never touched and costs no memory, and the relay allocates nothing after fork.
struct RelayMemory {
    // The last lines of both streams in the order they were read whole: a ring from first.
    char text[kRelayLinesKept][kRelayLineKept];
    size_t size[kRelayLinesKept];
    size_t first;
    size_t count;
    // Each stream's line so far.
    char partial[2][kRelayLineKept];
    size_t partialSize[2];
    // Our output 1 or 2 failed (its reader gone, the terminal hung up): nothing more goes there.
    bool outputFailed[2];
    char buffer[65536];
};
RelayMemory relayed;

// What the relay reads from one pipe at the port's end, at the most: a child of the port that
// goes on writing can't hold back the report.
constexpr size_t kReadAtTheEnd = 1 << 20;

// Writes it all as a blocking write does; false once the descriptor fails.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A description that another process made non-blocking: the relay waits as a blocking write would.
            pollfd room {fd, POLLOUT, 0};
            ::poll(&room, 1, -1);
        } else if (written == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Writes it all to our output 1 or 2; an output that fails is dropped.
void writeOut(int which, const char* data, size_t size)
{
    if (!relayed.outputFailed[which])
        relayed.outputFailed[which] = !writeAll(which == 0 ? STDOUT_FILENO : STDERR_FILENO, data, size);
}

// The stream's line so far is whole: it goes into the ring, without a CR before its LF.
void placeLine(int which)
{
    size_t size = relayed.partialSize[which];
    if (size > 0 && relayed.partial[which][size - 1] == '\r')
        --size;
    const size_t slot = (relayed.first + relayed.count) % kRelayLinesKept;
    if (relayed.count == kRelayLinesKept)
        relayed.first = (relayed.first + 1) % kRelayLinesKept;
    else
        ++relayed.count;
    std::memcpy(relayed.text[slot], relayed.partial[which], size);
    relayed.size[slot] = size;
    relayed.partialSize[which] = 0;
}

void keepLines(int which, const char* data, size_t size)
{
    const char* const end = data + size;
    while (data < end) {
        const auto* newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
        const char* const stop = newline != nullptr ? newline : end;
        const size_t taken = std::min(static_cast<size_t>(stop - data), kRelayLineKept - relayed.partialSize[which]);
        std::memcpy(relayed.partial[which] + relayed.partialSize[which], data, taken);
        relayed.partialSize[which] += taken;
        if (newline == nullptr)
            return;
        placeLine(which);
        data = newline + 1;
    }
}

// One read of the pipe, passed on and kept; what it read (0 when nothing waits, or at its end).
size_t readOnce(int& pipe, int which)
{
    for (;;) {
        const ssize_t got = ::read(pipe, relayed.buffer, sizeof relayed.buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return 0;
        if (got <= 0) {
            ::close(pipe);
            pipe = -1;
            return 0;
        }
        writeOut(which, relayed.buffer, static_cast<size_t>(got));
        keepLines(which, relayed.buffer, static_cast<size_t>(got));
        return static_cast<size_t>(got);
    }
}

// How many lines follow, on a line of its own, then the last lines, each with a LF: the ring's,
// then each stream's unfinished line; at most kRelayLinesKept in all.
void report(int fd)
{
    const size_t total = relayed.count + (relayed.partialSize[0] > 0 ? 1 : 0) + (relayed.partialSize[1] > 0 ? 1 : 0);
    size_t skipped = total > kRelayLinesKept ? total - kRelayLinesKept : 0;
    size_t staged = 0;
    char digits[20];
    size_t digitCount = 0;
    for (size_t left = total - skipped; digitCount == 0 || left > 0; left /= 10)
        digits[digitCount++] = static_cast<char>('0' + left % 10);
    while (digitCount > 0)
        relayed.buffer[staged++] = digits[--digitCount];
    relayed.buffer[staged++] = '\n';
    bool open = true;
    const auto put = [&](const char* text, size_t size) {
        if (skipped > 0) {
            --skipped;
            return;
        }
        if (staged + size + 1 > sizeof relayed.buffer) {
            open = open && writeAll(fd, relayed.buffer, staged);
            staged = 0;
        }
        std::memcpy(relayed.buffer + staged, text, size);
        staged += size;
        relayed.buffer[staged++] = '\n';
    };
    for (size_t i = 0; i < relayed.count; ++i) {
        const size_t slot = (relayed.first + i) % kRelayLinesKept;
        put(relayed.text[slot], relayed.size[slot]);
    }
    for (int which = 0; which < 2; ++which) {
        if (relayed.partialSize[which] > 0)
            put(relayed.partial[which], relayed.partialSize[which]);
    }
    if (open)
        writeAll(fd, relayed.buffer, staged);
}

[[noreturn]] void relay(RelayDescriptors descriptors, const int* keep, size_t kept)
{
    // A session of its own: our terminal's hang-up or Ctrl+C is not the relay's.
    ::setsid();
    // Nothing else of this program stays open in it (the display's connection, the folder's lock).
    unsigned int from = 0;
    for (size_t i = 0; i < kept; ++i) {
        const auto fd = static_cast<unsigned int>(keep[i]);
        if (fd > from)
            ::close_range(from, fd - 1, 0);
        from = fd + 1;
    }
    ::close_range(from, ~0U, 0);
    // Told apart from this program in a list of processes, and holding no folder of ours busy.
    ::prctl(PR_SET_NAME, "wadbrook-relay");
    [[maybe_unused]] const int moved = ::chdir("/");
    // This program's handlers are not the relay's, nor the signals it blocked; an output whose
    // reader has gone fails the write.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number)
        ::sigaction(number, &action, nullptr);
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    relayed.first = relayed.count = 0;
    for (int which = 0; which < 2; ++which) {
        relayed.partialSize[which] = 0;
        relayed.outputFailed[which] = false;
        ::fcntl(descriptors.pipes[which], F_SETFL, ::fcntl(descriptors.pipes[which], F_GETFL) | O_NONBLOCK);
    }
    int(&pipes)[2] = descriptors.pipes;
    while (pipes[0] >= 0 || pipes[1] >= 0 || descriptors.portEnded >= 0) {
        // A negative descriptor is left out of the poll.
        pollfd polled[3] = {{pipes[0], POLLIN, 0}, {pipes[1], POLLIN, 0}, {descriptors.portEnded, POLLIN, 0}};
        if (::poll(polled, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Each stream's lines in its order; what came in one wake-up, output first.
        for (int which = 0; which < 2; ++which) {
            if (pipes[which] >= 0 && polled[which].revents != 0)
                readOnce(pipes[which], which);
        }
        if (descriptors.portEnded >= 0 && polled[2].revents != 0) {
            // What the port wrote before it ended is in the pipes now: its last lines come with its end.
            for (int which = 0; which < 2; ++which) {
                size_t taken = 0;
                while (pipes[which] >= 0 && taken < kReadAtTheEnd) {
                    const size_t got = readOnce(pipes[which], which);
                    if (got == 0)
                        break;
                    taken += got;
                }
            }
            // The report stays open until the relay ends: its end tells the program to reap it.
            report(descriptors.report);
            ::close(descriptors.portEnded);
            descriptors.portEnded = -1;
        }
    }
    ::_exit(0);
}

} // namespace

long startRelay(const RelayDescriptors& descriptors)
{
    int keep[] = {STDIN_FILENO,         STDOUT_FILENO,         STDERR_FILENO,     descriptors.pipes[0],
                  descriptors.pipes[1], descriptors.portEnded, descriptors.report};
    std::sort(std::begin(keep), std::end(keep));
    const size_t kept = static_cast<size_t>(std::unique(std::begin(keep), std::end(keep)) - std::begin(keep));
    // No signal reaches the relay before it has put this program's handlers aside.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t relayId = ::fork();
    if (relayId == 0)
        relay(descriptors, keep, kept);
    const int reason = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = reason;
    return relayId;
}

std::optional<std::vector<std::string>> reportedLines(const std::string& report)
{
    const size_t header = report.find('\n');
    if (header == std::string::npos)
        return std::nullopt;
    const size_t count = std::strtoul(report.c_str(), nullptr, 10);
    std::vector<std::string> lines;
    size_t from = header + 1;
    for (size_t end = report.find('\n', from); end != std::string::npos && lines.size() < count;
         end = report.find('\n', from)) {
        lines.emplace_back(report, from, end - from);
        from = end + 1;
    }
    if (lines.size() < count)
        return std::nullopt;
    return lines;
}

} // namespace kw
