#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "support/fixture.h"
#include "support/port_scripts.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

// Our own standard output and error go to files for as long as the guard lives.
class OwnOutputCaptured {
public:
    explicit OwnOutputCaptured(const TempDir& dir) : out_(dir.file("our stdout")), err_(dir.file("our stderr"))
    {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_[0] = ::dup(STDOUT_FILENO);
        saved_[1] = ::dup(STDERR_FILENO);
        const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close(out);
        ::close(err);
    }
    ~OwnOutputCaptured()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(saved_[0], STDOUT_FILENO);
        ::dup2(saved_[1], STDERR_FILENO);
        ::close(saved_[0]);
        ::close(saved_[1]);
    }
    OwnOutputCaptured(const OwnOutputCaptured&) = delete;
    OwnOutputCaptured& operator=(const OwnOutputCaptured&) = delete;

    std::string out() const { return readBytes(out_); }
    std::string err() const { return readBytes(err_); }

private:
    std::string out_;
    std::string err_;
    int saved_[2] = {-1, -1};
};

// Takes endings as the window's event loop does, waiting on the event descriptor, until count
// ports have ended or the time is out.
std::map<long, PortEnding> takeEndings(PosixPlatform& system, size_t count, std::chrono::seconds timeout)
{
    std::map<long, PortEnding> ended;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ended.size() < count && std::chrono::steady_clock::now() < deadline) {
        struct pollfd ready {system.eventDescriptor(), POLLIN, 0};
        ::poll(&ready, 1, 50);
        for (PortEnding& ending : system.takeEndings())
            ended[ending.processId] = std::move(ending);
    }
    return ended;
}

std::string numberedLines(int from, int to)
{
    std::string lines;
    for (int i = from; i <= to; ++i)
        lines += "line " + std::to_string(i) + "\n";
    return lines;
}

} // namespace

// Catches port output that no longer reaches our own (or reaches the wrong one), a failure whose
// status, signal or last lines are not told, a port that is watched only when it runs alone, and
// a port's line ends kept in its lines.
TEST(PosixPlatformPorts, OutputIsRelayedAndEachPortsEndIsTold)
{
    TempDir dir;
    writeScript(dir.file("failing"), "i=1; while [ $i -le 205 ]; do echo \"line $i\"; i=$((i+1)); done\n"
                                     "printf 'oops\\r\\n' >&2; printf 'no line end' >&2; exit 3\n");
    writeScript(dir.file("fine"), "echo fine\n");
    writeScript(dir.file("crashing"), "echo before the crash; kill -SEGV $$\n");
    writeScript(dir.file("stopped"), "kill -TERM $$\n");
    std::map<long, PortEnding> ended;
    std::map<std::string, long> ids;
    std::string out;
    std::string err;
    bool running = true;
    {
        OwnOutputCaptured captured(dir);
        PosixPlatform system;
        for (const char* name : {"failing", "fine", "crashing", "stopped"})
            ids[name] = system.Shell({dir.file(name), {}, {}});
        ended = takeEndings(system, 4, 20s);
        running = system.IsRunning(ids["failing"]);
        out = captured.out();
        err = captured.err();
    }
    EXPECT_FALSE(running);
    ASSERT_EQ(ended.size(), 4u);

    const PortEnding& failing = ended[ids["failing"]];
    EXPECT_EQ(failing.program, dir.file("failing"));
    EXPECT_FALSE(failing.signalled);
    EXPECT_EQ(failing.status, 3);
    // Two hundred lines: the last of standard output in order, the line of standard error, and the
    // unfinished line last (the two pipes are read in whichever order they became readable).
    ASSERT_EQ(failing.lastLines.size(), 200u);
    EXPECT_EQ(failing.lastLines.back(), "no line end");
    std::vector<std::string> fromOut;
    for (const std::string& line : failing.lastLines) {
        if (line.rfind("line ", 0) == 0)
            fromOut.push_back(line);
    }
    EXPECT_EQ(std::count(failing.lastLines.begin(), failing.lastLines.end(), "oops"), 1);
    ASSERT_EQ(fromOut.size(), 198u);
    for (size_t i = 0; i < fromOut.size(); ++i)
        EXPECT_EQ(fromOut[i], "line " + std::to_string(8 + i));

    EXPECT_EQ(ended[ids["fine"]].status, 0);
    EXPECT_EQ(ended[ids["fine"]].lastLines, std::vector<std::string> {"fine"});
    EXPECT_TRUE(ended[ids["crashing"]].signalled);
    EXPECT_EQ(ended[ids["crashing"]].status, SIGSEGV);
    EXPECT_EQ(ended[ids["crashing"]].signalName, "Segmentation fault");
    EXPECT_TRUE(ended[ids["stopped"]].signalled);
    EXPECT_EQ(ended[ids["stopped"]].status, SIGTERM);

    EXPECT_NE(out.find(numberedLines(1, 25)), std::string::npos) << out;
    EXPECT_NE(out.find("fine\n"), std::string::npos);
    EXPECT_NE(out.find("before the crash\n"), std::string::npos);
    EXPECT_EQ(err, "oops\r\nno line end");
}

// Catches a port that outlives this program meeting a broken pipe (SIGPIPE ends it, or its writes
// fail) or a full one (it stops), and lines written after the end that never reach our output.
TEST(PosixPlatformPorts, APortWritingAfterOurEndWritesEveryLine)
{
    TempDir dir;
    const std::string record = dir.file("record");
    writeScript(dir.file("writer"), "i=1; while [ $i -le 30 ]; do\n"
                                    "  echo \"line $i\" || echo \"failed $i\" >> " + shellQuote(record) + "\n"
                                    "  head -c 5000 /dev/zero | tr '\\0' x >&2 || echo \"failed $i\" >> " + shellQuote(record) + "\n"
                                    "  sleep 0.1; i=$((i+1)); done\n"
                                    "echo done >> " + shellQuote(record) + "\n");
    auto captured = std::make_unique<OwnOutputCaptured>(dir);
    long id = 0;
    {
        PosixPlatform system;
        id = system.Shell({dir.file("writer"), {}, {}});
        std::this_thread::sleep_for(300ms);
        system.takeEndings();
    }
    // Gone with the platform: the writer's pipes are with the drain now, and the writer no longer our child to reap.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (readBytes(record).find("done") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ::waitpid(static_cast<pid_t>(id), nullptr, 0);
    // The drain may still be writing the last lines.
    while (captured->out().find("line 30\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    const std::string out = captured->out();
    const std::string err = captured->err();
    captured.reset();
    EXPECT_EQ(readBytes(record), "done\n");
    EXPECT_EQ(out, numberedLines(1, 30));
    EXPECT_EQ(err.size(), 30u * 5000u);
}

// Catches a port that shares our session (a terminal's hang-up or Ctrl+C would end it), loses the
// environment, is left as a zombie after it ends, or is still taken as running once it has ended;
// and a live process that Play never started being taken for the port.
TEST(PosixPlatformShell, PortRunsInItsOwnSessionAndIsReapedWhenItEnds)
{
    TempDir dir;
    ScriptedServices services;
    const std::string go = dir.file("go");
    writeScript(dir.file("port"), "echo \"$KW_MARK\" > " + shellQuote(dir.file("mark")) +
                                      "\ni=0\nwhile [ ! -e " + shellQuote(go) +
                                      " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n");
    ::setenv("KW_MARK", "inherited", 1);
    const long id = services.Shell({dir.file("port"), {"@/nowhere/whatever.rsp"}, {}});
    ::unsetenv("KW_MARK");

    ASSERT_GT(id, 0);
    EXPECT_TRUE(services.IsRunning(id));
    EXPECT_EQ(::getsid(static_cast<pid_t>(id)), static_cast<pid_t>(id));
    EXPECT_NE(::getsid(static_cast<pid_t>(id)), ::getsid(0));

    writeBytes(go, "");
    ASSERT_TRUE(waitForEnd(services, id, 10s));
    EXPECT_EQ(readBytes(dir.file("mark")), "inherited\n");
    EXPECT_FALSE(services.IsRunning(id));
    // Reaped: nothing is left to wait for.
    EXPECT_EQ(::waitpid(static_cast<pid_t>(id), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    EXPECT_FALSE(services.IsRunning(::getpid()));
    EXPECT_FALSE(services.IsRunning(1));
    EXPECT_FALSE(services.IsRunning(0));
}

// Catches a port started in a folder it can't enter being reported as a missing program, or
// started somewhere else instead.
TEST(PosixPlatformShell, AFolderThatCantBeEnteredIsNamedAndNothingStarts)
{
    TempDir dir;
    writeBytes(dir.file("a file"), "");
    writeScript(dir.file("port"), "touch " + shellQuote(dir.file("started")) + "\n");
    PosixPlatform system;
    for (const std::string& folder : {dir.file("gone"), dir.file("a file")}) {
        SCOPED_TRACE(folder);
        try {
            system.Shell({dir.file("port"), {}, folder});
            ADD_FAILURE() << "the port started";
        } catch (const VbError& error) {
            EXPECT_EQ(error.number(), errPathNotFound);
            EXPECT_EQ(error.path(), folder);
        }
    }
    EXPECT_FALSE(fileExists(dir.file("started")));
}

} // namespace kw::test
