#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "support/fixture.h"
#include "support/polled_descriptors.h"
#include "support/port_scripts.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

// Our own standard output and error go to files for as long as the guard lives.
class OwnOutputCaptured {
public:
    explicit OwnOutputCaptured(const TempDir& dir)
        : out_(dir.file("our stdout")),
          err_(dir.file("our stderr")),
          outFd_(openFile(out_)),
          errFd_(openFile(err_)),
          on_(outFd_, errFd_)
    {}
    ~OwnOutputCaptured()
    {
        ::close(outFd_);
        ::close(errFd_);
    }
    OwnOutputCaptured(const OwnOutputCaptured&) = delete;
    OwnOutputCaptured& operator=(const OwnOutputCaptured&) = delete;

    std::string out() const { return readBytes(out_); }
    std::string err() const { return readBytes(err_); }

private:
    static int openFile(const std::string& path)
    {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    }

    std::string out_;
    std::string err_;
    int outFd_;
    int errFd_;
    OurOutputOn on_;
};

// Takes endings as the window's event loop does, running what the watched descriptors name, until
// count ports have ended or the time is out.
std::map<long, PortEnding> takeEndings(PolledDescriptors& loop, PosixPlatform& system, size_t count,
                                       std::chrono::seconds timeout)
{
    std::map<long, PortEnding> ended;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ended.size() < count && std::chrono::steady_clock::now() < deadline) {
        loop.runReady(50ms);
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
        PolledDescriptors loop;
        PosixPlatform system;
        system.watchDescriptors(&loop);
        for (const char* name : {"failing", "fine", "crashing", "stopped"})
            ids[name] = system.Shell({dir.file(name), {}, {}});
        ended = takeEndings(loop, system, 4, 20s);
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
                                    "  echo \"line $i\" || echo \"failed $i\" >> " +
                                        shellQuote(record) +
                                        "\n"
                                        "  head -c 5000 /dev/zero | tr '\\0' x >&2 || echo \"failed $i\" >> " +
                                        shellQuote(record) +
                                        "\n"
                                        "  sleep 0.1; i=$((i+1)); done\n"
                                        "echo done >> " +
                                        shellQuote(record) + "\n");
    auto captured = std::make_unique<OwnOutputCaptured>(dir);
    long id = 0;
    {
        PolledDescriptors loop;
        PosixPlatform system;
        system.watchDescriptors(&loop);
        id = system.Shell({dir.file("writer"), {}, {}});
        std::this_thread::sleep_for(300ms);
        loop.runReady(0ms);
        system.takeEndings();
    }
    // Gone with the platform: the writer's relay goes on, and the writer is no longer ours to reap.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (readBytes(record).find("done") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ::waitpid(static_cast<pid_t>(id), nullptr, 0);
    // The relay may still be writing the last lines.
    while (captured->out().find("line 30\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    const std::string out = captured->out();
    const std::string err = captured->err();
    captured.reset();
    EXPECT_EQ(readBytes(record), "done\n");
    EXPECT_EQ(out, numberedLines(1, 30));
    EXPECT_EQ(err.size(), 30u * 5000u);
}

// A port's writes to its two streams, with a pause after each that lets the relay read it apart.
struct WritesCase {
    const char* name;
    // Each write as a printf format: "out:" or "err:" names the stream.
    std::vector<std::string> writes;
    std::vector<std::string> lastLines;
};
// Catches the last lines listed by stream rather than in the order the port wrote them (the error
// lines written before the last output line came after it) when the window took them only after
// the port's end, a line placed where it began rather than where it was read whole, and an
// unfinished line lost or placed before whole ones.
TEST(PosixPlatformPorts, TheLastLinesAreInTheOrderThePortWroteThem)
{
    const std::vector<WritesCase> cases = {
        {"error lines between output lines",
         {"out:o1\n", "err:e1\n", "out:o2\n", "err:e2\n"},
         {"o1", "e1", "o2", "e2"}},
        {"error lines before the last output line", {"err:e1\n", "err:e2\n", "out:o1\n"}, {"e1", "e2", "o1"}},
        {"several lines in one write keep their order",
         {"out:o1\no2\no3\n", "err:e1\ne2\n", "out:o4\n"},
         {"o1", "o2", "o3", "e1", "e2", "o4"}},
        {"a line is placed once it is whole",
         {"out:the start ", "err:e1\n", "out:and the end\n", "err:e2\n"},
         {"e1", "the start and the end", "e2"}},
        {"unfinished lines come last",
         {"out:o unfinished", "err:e1\n", "err:e unfinished"},
         {"e1", "o unfinished", "e unfinished"}},
    };
    TempDir dir;
    std::map<long, const WritesCase*> started;
    std::map<long, PortEnding> ended;
    {
        OwnOutputCaptured captured(dir);
        PolledDescriptors loop;
        PosixPlatform system;
        system.watchDescriptors(&loop);
        // All at once: each pauses between its writes.
        for (const WritesCase& c : cases) {
            std::string script;
            for (const std::string& write : c.writes)
                script += "printf " + shellQuote(write.substr(4)) + (write.rfind("err:", 0) == 0 ? " >&2" : "") +
                          "; sleep 0.2\n";
            const std::string path = dir.file(caseName(c.name));
            writeScript(path, script + ": > " + shellQuote(path + " done") + "; exit 1\n");
            started[system.Shell({path, {}, {}})] = &c;
        }
        // The window busy while the ports write: it hears of them only once all have ended.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline &&
               !std::all_of(cases.begin(), cases.end(),
                            [&dir](const WritesCase& c) { return fileExists(dir.file(caseName(c.name)) + " done"); }))
            std::this_thread::sleep_for(20ms);
        ended = takeEndings(loop, system, cases.size(), 20s);
    }
    ASSERT_EQ(ended.size(), cases.size());
    for (const auto& [id, c] : started) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(ended[id].lastLines, c->lastLines);
    }
}

// Catches a relay that keeps a descriptor of this program's open (such as the one holding the
// settings folder's lock): it would hold the folder for as long as the port plays, after our end.
TEST(PosixPlatformPorts, ARelayHoldsNoneOfOurDescriptors)
{
    TempDir dir;
    const std::string lock = dir.file("lock");
    const std::string go = dir.file("go");
    writeScript(dir.file("port"),
                "i=0; while [ ! -e " + shellQuote(go) + " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n");
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    PosixPlatform system;
    const long id = system.Shell({dir.file("port"), {}, {}});
    ::close(held);
    // Taken again once no other description of the file holds the lock; the relay lets go of its
    // copies as it starts.
    bool taken = false;
    const int again = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    for (int tries = 0; tries < 200 && !taken; ++tries) {
        taken = ::flock(again, LOCK_EX | LOCK_NB) == 0;
        if (!taken)
            std::this_thread::sleep_for(10ms);
    }
    ::close(again);
    writeBytes(go, "");
    EXPECT_TRUE(taken);
    ::waitpid(static_cast<pid_t>(id), nullptr, 0);
}

// Sends a line end into the FIFO once a reader has opened it; false when none came.
bool release(const std::string& fifo)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            const bool written = ::write(fd, "\n", 1) == 1;
            ::close(fd);
            return written;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Catches a port that gets the process id of an ended port whose pipes are still open (a child
// of that port holds them) taking over the ended port's entry: the old pipes stayed watched under
// the new port's key and were never read again, so a descriptor stayed watched and ready (a core
// spun on it) and the child's line never reached our output.
TEST(PosixPlatformPorts, APortWithTheIdOfAnEndedPortIsAPortOfItsOwn)
{
    // The id is given again inside a PID namespace of this test's own, where it can be chosen.
    if (std::getenv("KW_IN_PID_NAMESPACE") == nullptr) {
        if (::geteuid() != 0 || !fileExists("/usr/bin/unshare"))
            GTEST_SKIP()
                << "needs root and unshare, to run in a PID namespace of its own where an id can be given again";
        TempDir dir;
        const std::string log = dir.file("log");
        const std::string command =
            "KW_IN_PID_NAMESPACE=1 unshare --pid --fork --mount-proc " + shellQuote(runningExecutable()) +
            " --gtest_filter=" + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + " > " + shellQuote(log) + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readBytes(log);
        EXPECT_NE(readBytes(log).find("[  PASSED  ] 1 test."), std::string::npos) << readBytes(log);
        return;
    }
    TempDir dir;
    const std::string first = dir.file("first");
    const std::string second = dir.file("second");
    const std::string ready = dir.file("ready");
    ASSERT_EQ(::mkfifo(first.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0);
    std::vector<PortEnding> ended;
    std::string out;
    // Checked inside the capture, where a failure written out would be lost: what failed first.
    std::string failure;
    {
        OwnOutputCaptured captured(dir);
        PolledDescriptors loop;
        PosixPlatform system;
        system.watchDescriptors(&loop);
        const auto takeUntil = [&loop, &system, &ended](const std::function<bool()>& done) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!done() && std::chrono::steady_clock::now() < deadline) {
                loop.runReady(50ms);
                for (PortEnding& ending : system.takeEndings())
                    ended.push_back(std::move(ending));
            }
            return done();
        };
        failure = [&]() -> std::string {
            // The first port ends at once; the child it leaves in a session of its own (so that
            // the port's id is free again) holds its pipes and waits.
            const std::string child = ": > " + shellQuote(ready) + "; read go < " + shellQuote(first) +
                                      "; echo 'the child of the first port'";
            const long id =
                system.Shell({"/bin/sh", {"-c", "setsid /bin/sh -c " + shellQuote(child) + " & exit 0"}, {}});
            if (!takeUntil([&ended, &ready] { return ended.size() == 1 && fileExists(ready); }))
                return "the first port's end, or its child, never came";
            // Without forks in between, the next process gets the id after the namespace's last one.
            const int last = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
            const std::string before = std::to_string(id - 1);
            const bool set = ::write(last, before.data(), before.size()) == static_cast<ssize_t>(before.size());
            ::close(last);
            const long again = system.Shell(
                {"/bin/sh", {"-c", "echo 'the second port'; read go < " + shellQuote(second) + "; exit 3"}, {}});
            if (!set || again != id)
                return "the second port got the id " + std::to_string(again) + ", not " + std::to_string(id) +
                       (set ? "" : std::string(" (") + std::strerror(errno) + ")");
            if (!system.IsRunning(id))
                return "the second port was not running";
            if (!release(first))
                return "the first port's child never waited";
            if (!takeUntil(
                    [&captured] { return captured.out().find("the child of the first port\n") != std::string::npos; }))
                return "the child's line never came";
            if (!system.IsRunning(id))
                return "the second port was taken as ended with the first one's pipes";
            if (!release(second))
                return "the second port never waited";
            if (!takeUntil([&ended] { return ended.size() == 2; }))
                return "the second port's end never came";
            if (system.IsRunning(id))
                return "the second port was still taken as running";
            // Every end is told and both relays end with their pipes: nothing is left to wake the window.
            if (!takeUntil([&loop] { return loop.watched() == 0; }))
                return std::to_string(loop.watched()) + " descriptors stayed watched";
            return {};
        }();
        out = captured.out();
    }
    EXPECT_EQ(failure, "") << out;
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].status, 0);
    EXPECT_EQ(ended[0].lastLines, std::vector<std::string> {});
    EXPECT_EQ(ended[1].processId, ended[0].processId);
    EXPECT_EQ(ended[1].status, 3);
    EXPECT_EQ(ended[1].lastLines, std::vector<std::string> {"the second port"});
    EXPECT_NE(out.find("the child of the first port\n"), std::string::npos) << out;
    EXPECT_NE(out.find("the second port\n"), std::string::npos) << out;
}

// Catches a port that shares our session (a terminal's hang-up or Ctrl+C would end it), loses the
// environment, is left as a zombie after it ends, or is still taken as running once it has ended;
// and a live process that Play never started being taken for the port.
TEST(PosixPlatformShell, PortRunsInItsOwnSessionAndIsReapedWhenItEnds)
{
    TempDir dir;
    ScriptedServices services;
    const std::string go = dir.file("go");
    writeScript(dir.file("port"), "echo \"$KW_MARK\" > " + shellQuote(dir.file("mark")) + "\ni=0\nwhile [ ! -e " +
                                      shellQuote(go) + " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n");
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
