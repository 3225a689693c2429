#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/fixture.h"
#include "support/port_scripts.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

} // namespace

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
