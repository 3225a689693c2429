#include <cstdlib>
#include <string>

#include <QDeadlineTimer>

#include "gui/port_watch.h"
#include "gui_fixture.h"
#include "platform/posix_platform.h"
#include "support/port_scripts.h"

namespace kw::test {
namespace {

// The window with its ports started and watched as the program does it.
class PortWatchTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        watch = std::make_unique<PortWatch>(system, *window);
        services.script.shell = [this](const ProcessStart& start) { return system.Shell(start); };
        services.script.isRunning = [this](long id) { return system.IsRunning(id); };
    }
    void TearDown() override
    {
        watch.reset();
        WindowTest::TearDown();
    }

    // Plays through the window, then lets the event loop run until a message came or time is out.
    void playAndWaitForAMessage()
    {
        window->run([this] { form->play_click(); });
        const QDeadlineTimer deadline(30000);
        while (services.script.messages.empty() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    PosixPlatform system;
    std::unique_ptr<PortWatch> watch;
};

} // namespace

// Catches a failed port that the window never hears of (its end not watched from the event loop)
// or tells without the line it wrote to standard error.
TEST_F(PortWatchTest, APortThatExits3IsToldWithTheLineItWrote)
{
    writeScript(dir->file("port"), "echo 'R_Init: no such texture' >&2\nexit 3\n");
    form->exePath.Text = "\"" + dir->file("port") + "\"";
    playAndWaitForAMessage();
    ASSERT_EQ(services.script.messages.size(), 1u);
    EXPECT_EQ(services.script.messages[0].style, vbCritical);
    EXPECT_EQ(services.script.messages[0].prompt,
              "The Doom executable " + dir->file("port") +
                  " ended with exit status 3.\rThe last it wrote:\rR_Init: no such texture");
}

// Catches dsda-doom's fatal error going unseen: it only prints "IWAD not found" and ends with 255.
TEST_F(PortWatchTest, DsdaDoomWithoutItsIwadIsTold)
{
    const std::string port = "/usr/games/dsda-doom";
    if (!fileExists(port)) {
        if (std::getenv("CI") != nullptr)
            FAIL() << "dsda-doom is missing: scripts/setup.sh test installs it";
        GTEST_SKIP() << "needs dsda-doom (scripts/setup.sh test installs it)";
    }
    // Its settings go to a home of its own.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", dir->path().c_str(), 1);
    form->exePath.Text = "\"" + port + "\"";
    form->IWAD.Text = "\"" + dir->file("no such.wad") + "\"";
    playAndWaitForAMessage();
    ::setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(services.script.messages.size(), 1u);
    const std::string& prompt = services.script.messages[0].prompt;
    EXPECT_EQ(prompt.rfind("The Doom executable /usr/games/dsda-doom ended with exit status 255.\r", 0), 0u) << prompt;
    EXPECT_NE(prompt.find("\rIdentifyVersion: IWAD not found"), std::string::npos) << prompt;
}

} // namespace kw::test
