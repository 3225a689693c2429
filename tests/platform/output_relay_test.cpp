#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "support/fixture.h"
#include "support/polled_descriptors.h"
#include "support/unprivileged.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

enum class Output { Terminal, Pipe, Socket };

// As nobody, the relay can't open again what root made: a terminal that is its controlling
// terminal it opens as /dev/tty; any other terminal gets nothing.
enum class Relay { AsOwner, AsNobody, AsNobodyInTheTerminalsSession };

struct OutputCase {
    const char* name;
    Output output;
    Relay relay;
};
void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

// What our descriptors 1 and 2 are put on, and the end a reader reads; neither reaches a port.
struct OutputEnds {
    int ours = -1;
    int reader = -1;
};

OutputEnds makeOutput(Output output)
{
    OutputEnds ends;
    if (output == Output::Pipe) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0)
            ends = {fds[1], fds[0]};
    } else if (output == Output::Socket) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0)
            ends = {fds[0], fds[1]};
    } else {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return ends;
        ends = {::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC), master};
    }
    return ends;
}

std::string expectedLine(int number)
{
    return "line " + std::to_string(number) + " " + std::string(static_cast<size_t>(number % 150), 'x');
}

constexpr int kLines = 20000;

// A port printing kLines numbered lines of up to 160 bytes (2 MB) to its standard output, then
// to its standard error too when asked; awk writes them in blocks that end mid-line.
ProcessStart linePrinter(bool toStandardError)
{
    const std::string lines = "awk 'BEGIN { for (i = 1; i <= " + std::to_string(kLines) +
                              "; i++) { s = \"line \" i \" \"; for (j = 0; j < i % 150; j++) s = s \"x\"; print s } }'";
    return {"/bin/sh", {"-c", toStandardError ? lines + " && " + lines + " >&2" : lines}, {}};
}

// With our descriptors 1 and 2 on the output, starts the port and takes endings as the window
// does until it has ended; then the platform goes (a drain may take what it holds). What failed,
// or empty text.
std::string relayThrough(int output, const ProcessStart& port)
{
    const int saved[2] = {::dup(STDOUT_FILENO), ::dup(STDERR_FILENO)};
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    std::string failure;
    {
        PolledDescriptors loop;
        PosixPlatform system;
        system.watchDescriptors(&loop);
        const long id = system.Shell(port);
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            loop.runReady(50ms);
            for (const PortEnding& ending : system.takeEndings()) {
                ended = ending.processId == id;
                if (ended &&
                    (ending.status != 0 || ending.lastLines.empty() || ending.lastLines.back() != expectedLine(kLines)))
                    failure = "the port's end came with status " + std::to_string(ending.status) + " and " +
                              std::to_string(ending.lastLines.size()) + " last lines";
            }
        }
        if (!ended)
            failure = "the port's end never came";
    }
    ::dup2(saved[0], STDOUT_FILENO);
    ::dup2(saved[1], STDERR_FILENO);
    ::close(saved[0]);
    ::close(saved[1]);
    return failure;
}

class RelayToAnOutput : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override
    {
        if (GetParam().relay != Relay::AsOwner && ::geteuid() != 0)
            GTEST_SKIP() << "needs root, to make an output that the relay, running as nobody, can't open again";
        ends = makeOutput(GetParam().output);
        ASSERT_GE(ends.ours, 0);
        ASSERT_GE(ends.reader, 0);
    }
    void TearDown() override
    {
        for (const int fd : {ends.ours, ends.reader}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool relaysNothing() const { return GetParam().relay == Relay::AsNobody && GetParam().output == Output::Terminal; }

    // Relays the port on a thread of its own (in a child that has become nobody, where asked).
    // Should the relay stop in a write, closing the reader's end lets the write fail, and the case fails.
    std::string relayOrUnstick(const ProcessStart& port)
    {
        auto relayed = std::async(std::launch::async, [this, port] {
            if (GetParam().relay == Relay::AsOwner)
                return relayThrough(ends.ours, port);
            const ScenarioResult result = runWithoutPrivileges([this, port] {
                ::close(ends.reader);
                if (GetParam().relay == Relay::AsNobodyInTheTerminalsSession &&
                    (::setsid() < 0 || ::ioctl(ends.ours, TIOCSCTTY, 0) != 0))
                    return std::string("the terminal could not be made the controlling one: ") + std::strerror(errno);
                return relayThrough(ends.ours, port);
            });
            return result.ran ? result.failure : std::string("the privileges could not be dropped");
        });
        if (relayed.wait_for(60s) == std::future_status::ready)
            return relayed.get();
        ::close(std::exchange(ends.reader, -1));
        relayed.get();
        return "the relay stopped in a write to the output that nobody read";
    }

    OutputEnds ends;
};

// Catches a relay that waits for room in our output (a write that blocks on a terminal nobody
// reads, such as a stalled ssh link, stops the window's thread for good).
TEST_P(RelayToAnOutput, AnOutputThatIsNeverReadNeverStopsIt)
{
    EXPECT_EQ(relayOrUnstick(linePrinter(true)), "");
}

// Catches lines torn where the relay dropped what a slow output could not take: every line that
// arrives is whole, in order, and the output ends at a line end.
TEST_P(RelayToAnOutput, ASlowReaderGetsWholeLinesOnly)
{
    std::string received;
    std::atomic<bool> reading {true};
    std::thread reader([this, &received, &reading] {
        char buffer[256];
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Until every writer has gone: the end of a pipe or socket, EIO on a terminal.
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t got = ::read(ends.reader, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            // A terminal writes each line end as CR LF.
            std::copy_if(buffer, buffer + got, std::back_inserter(received), [](char c) { return c != '\r'; });
            std::this_thread::sleep_for(2ms);
        }
        reading = false;
    });
    const std::string failure = relayOrUnstick(linePrinter(false));
    // Ours goes, so that the reader meets the end once the drain has written what it held.
    ::close(std::exchange(ends.ours, -1));
    reader.join();
    EXPECT_EQ(failure, "");

    if (relaysNothing()) {
        EXPECT_EQ(received, "");
        return;
    }
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), '\n');
    int lines = 0;
    int last = 0;
    size_t from = 0;
    for (size_t end = received.find('\n'); end != std::string::npos; end = received.find('\n', from)) {
        const std::string line = received.substr(from, end - from);
        from = end + 1;
        const int number = std::atoi(line.c_str() + std::min<size_t>(line.size(), 5));
        ASSERT_EQ(line, expectedLine(number)) << "after line " << last;
        ASSERT_GT(number, last);
        last = number;
        ++lines;
    }
    // A reader this slow makes the relay drop: otherwise this case tests nothing.
    EXPECT_LT(lines, kLines);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayToAnOutput,
                         ::testing::Values(OutputCase {"a terminal", Output::Terminal, Relay::AsOwner},
                                           OutputCase {"the controlling terminal of another user", Output::Terminal,
                                                       Relay::AsNobodyInTheTerminalsSession},
                                           OutputCase {"another user's terminal", Output::Terminal, Relay::AsNobody},
                                           OutputCase {"a pipe", Output::Pipe, Relay::AsOwner},
                                           OutputCase {"another user's pipe", Output::Pipe, Relay::AsNobody},
                                           OutputCase {"a socket", Output::Socket, Relay::AsOwner}),
                         [](const auto& info) { return caseName(info.param.name); });

} // namespace
} // namespace kw::test
