#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "support/fixture.h"
#include "support/polled_descriptors.h"
#include "support/port_scripts.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

enum class Output { Terminal, Pipe, Socket };

struct OutputCase {
    const char* name;
    Output output;
};
void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

// What our descriptor 1 (or 1 and 2) is put on, and the end a reader reads; neither reaches a port.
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
        // Raw, so that the terminal passes the bytes on as they are (no CR before each LF).
        termios mode {};
        if (ends.ours >= 0 && ::tcgetattr(ends.ours, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(ends.ours, TCSANOW, &mode);
        }
    }
    return ends;
}

std::string expectedLine(int number)
{
    return "line " + std::to_string(number) + " " + std::string(static_cast<size_t>(number % 150), 'x');
}

std::string expectedLines(int count)
{
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += expectedLine(i) + "\n";
    return lines;
}

// A port printing the numbered lines of up to 160 bytes to its standard output, then to its
// standard error; awk writes them in blocks that end mid-line.
ProcessStart linePrinter(int lines)
{
    const std::string printing =
        "awk 'BEGIN { for (i = 1; i <= " + std::to_string(lines) +
        "; i++) { s = \"line \" i \" \"; for (j = 0; j < i % 150; j++) s = s \"x\"; print s } }'";
    return {"/bin/sh", {"-c", printing + " && " + printing + " >&2"}, {}};
}

// Runs the loop as the window does until the port's end comes or the time is out.
std::optional<PortEnding> endOf(long id, PolledDescriptors& loop, PosixPlatform& system,
                                std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        loop.runReady(50ms);
        for (PortEnding& ending : system.takeEndings()) {
            if (ending.processId == id)
                return std::move(ending);
        }
    }
    return std::nullopt;
}

class RelayToAnOutput : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override
    {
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

    OutputEnds ends;
};

// Catches bytes lost, torn, reordered or changed on the way to an output that reads slowly (a
// relay that drops what the output can't take at once), and a stream sent to the other output.
TEST_P(RelayToAnOutput, ASlowReaderGetsEveryByte)
{
    constexpr int kLines = 6000;
    TempDir dir;
    const std::string errors = dir.file("our stderr");
    std::string received;
    std::thread reader([this, &received] {
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Until every writer has gone: the end of a pipe or socket, EIO on a terminal.
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t got = ::read(ends.reader, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            received.append(buffer, static_cast<size_t>(got));
            std::this_thread::sleep_for(2ms);
        }
    });
    std::optional<PortEnding> ended;
    {
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        OurOutputOn on(ends.ours, err);
        ::close(err);
        PolledDescriptors loop;
        PosixPlatform system;
        system.watchDescriptors(&loop);
        ended = endOf(system.Shell(linePrinter(kLines)), loop, system, 60s);
    }
    // Ours goes, so that the reader meets the end once the relay has gone too.
    ::close(std::exchange(ends.ours, -1));
    reader.join();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status, 0);
    EXPECT_EQ(ended->lastLines.back(), expectedLine(kLines));
    EXPECT_TRUE(received == expectedLines(kLines)) << received.size() << " bytes received";
    EXPECT_TRUE(readBytes(errors) == expectedLines(kLines)) << readBytes(errors).size() << " bytes of errors";
}

// Catches the window's loop stopping in a write to an output that nobody reads (a stalled ssh
// link, a terminal on hold), a port that goes on as if it had been read (its output dropped), and
// a port stopped for good once that output has gone (its relay stopping at the failed write), or
// its last lines lost with it.
TEST_P(RelayToAnOutput, AnOutputNobodyReadsStallsOnlyThePort)
{
    constexpr int kLines = 20000;
    std::atomic<int> reader {std::exchange(ends.reader, -1)};
    const auto closeReader = [&reader] {
        if (const int fd = reader.exchange(-1); fd >= 0)
            ::close(fd);
    };
    auto scenario = std::async(std::launch::async, [this, &closeReader]() -> std::string {
        OurOutputOn on(ends.ours, ends.ours);
        PolledDescriptors loop;
        PosixPlatform system;
        system.watchDescriptors(&loop);
        const long id = system.Shell(linePrinter(kLines));
        if (endOf(id, loop, system, 1s))
            return "the port ended though nobody read its output";
        if (!system.IsRunning(id))
            return "the port was not running";
        // The output goes away: its writes fail, and the port is read on to its end.
        closeReader();
        const std::optional<PortEnding> ended = endOf(id, loop, system, 30s);
        if (!ended)
            return "the port's end never came once the output had gone";
        if (ended->status != 0 || ended->lastLines.size() != 200 || ended->lastLines.back() != expectedLine(kLines))
            return "the port's end came with status " + std::to_string(ended->status) + " and " +
                   std::to_string(ended->lastLines.size()) + " last lines";
        return {};
    });
    if (scenario.wait_for(40s) != std::future_status::ready) {
        // A write that waits for a reader fails once there is none.
        closeReader();
        scenario.get();
        FAIL() << "the window's loop stopped in a write to the output that nobody read";
    }
    EXPECT_EQ(scenario.get(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayToAnOutput,
                         ::testing::Values(OutputCase {"a terminal", Output::Terminal},
                                           OutputCase {"a pipe", Output::Pipe},
                                           OutputCase {"a socket", Output::Socket}),
                         [](const auto& info) { return caseName(info.param.name); });

} // namespace
} // namespace kw::test
