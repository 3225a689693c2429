#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "support/fixture.h"
#include "support/port_scripts.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPort = "/usr/games/chocolate-doom";
const std::string kIwad = "/usr/share/games/doom/freedoom2.wad";

void put32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// The smallest useful PWAD: its header, one five-byte lump, and the directory after it.
std::string tinyPwad()
{
    const std::string lump = "hello";
    std::string wad = "PWAD";
    put32(wad, 1);
    put32(wad, static_cast<uint32_t>(12 + lump.size()));
    wad += lump;
    put32(wad, 12);
    put32(wad, static_cast<uint32_t>(lump.size()));
    wad += std::string("KWTEST\0\0", 8);
    return wad;
}

} // namespace

class RealPort : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        if (fileExists(kPort) && fileExists(kIwad))
            return;
        // CI installs both, so there a missing port is a broken set-up, not a reason to skip.
        if (std::getenv("CI") != nullptr)
            FAIL() << "chocolate-doom or freedoom is missing: scripts/setup.sh test installs them";
        GTEST_SKIP() << "needs chocolate-doom and freedoom (scripts/setup.sh test installs them)";
    }
};

// Catches a response file the port can't read or reads too late (deleted by closing), files that
// reach it in the wrong order, and a start that leaves the port hanging: a real port reports
// adding the IWAD, loading the patch and adding the PWAD, in that order, and ends by itself.
TEST_F(RealPort, ChocolateDoomLoadsEveryFileInOrderAndEnds)
{
    std::vector<long> ids;
    keepProcessIds(services, ids);
    fs::create_directories(dir->file("my maps"));
    fs::create_directories(dir->file("home"));
    const std::string pwad = dir->file("my maps/tiny map.wad");
    const std::string patch = dir->file("my maps/tiny patch.deh");
    const std::string output = dir->file("port output.txt");
    writeBytes(pwad, tinyPwad());
    writeBytes(patch, "Patch File for DeHackEd v3.0\n\nDoom version = 19\nPatch format = 6\n");
    const std::string wrapper = dir->file("run port");
    writeScript(wrapper, "HOME=" + shellQuote(dir->file("home")) +
                             " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec " + kPort + " \"$@\" > " +
                             shellQuote(output) + " 2>&1\n");

    // The closing procedure right after the start then aims at the response file itself.
    form->workingDirectory = dir->path();
    form->exePath.Text = "\"" + wrapper + "\"";
    form->IWAD.Text = "\"" + kIwad + "\"";
    form->wadlist[0].AddItem("\"" + pwad + "\"");
    form->wadlist[1].AddItem("\"" + patch + "\"");
    form->Text1.Text = "-nosound -timedemo demo1";
    form->play_click();
    ASSERT_TRUE(services.messages.empty());
    ASSERT_EQ(ids.size(), 1u);

    const bool ended = waitForEnd(services, ids[0], 60s);
    if (!ended)
        ::kill(static_cast<pid_t>(ids[0]), SIGKILL);
    const std::string log = readBytes(output);
    ASSERT_TRUE(ended) << log;

    const size_t found = log.find("Found response file " + form->programFile("whatever.rsp"));
    const size_t iwad = log.find(" adding " + kIwad + "\n");
    const size_t deh = log.find(" loading " + patch + "\n");
    const size_t file = log.find(" adding " + pwad + "\n");
    ASSERT_NE(found, std::string::npos) << log;
    ASSERT_NE(iwad, std::string::npos) << log;
    ASSERT_NE(deh, std::string::npos) << log;
    ASSERT_NE(file, std::string::npos) << log;
    EXPECT_LT(found, iwad);
    EXPECT_LT(iwad, deh);
    EXPECT_LT(deh, file);
    // The timed demo ran to its end rather than the port stopping early.
    EXPECT_NE(log.find("timed "), std::string::npos) << log;

    form->Form_Unload();
    EXPECT_FALSE(fileExists(form->programFile("whatever.rsp")));
}

// Catches the options of "Play from" not reaching a port that reads the response file, where they
// are the file's last line: chocolate-doom behind a wrapper of another name gets "@" and the
// response file, as any port of no known family does, and the demo it records begins with the
// version, then the skill (0 to 4), the episode and the map it started at.
TEST_F(RealPort, AResponseFilePortStartsAtTheMapAndSkillOfItsLastLine)
{
    std::vector<long> ids;
    keepProcessIds(services, ids);
    fs::create_directories(dir->file("home"));
    const std::string output = dir->file("port output.txt");
    const std::string wrapper = dir->file("run port");
    writeScript(wrapper, "HOME=" + shellQuote(dir->file("home")) +
                             " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec env -u DISPLAY " + kPort +
                             " \"$@\" > " + shellQuote(output) + " 2>&1\n");
    form->exePath.Text = "\"" + wrapper + "\"";
    form->IWAD.Text = "\"" + kIwad + "\"";
    // A demo buffer of 1 KiB: once it is full the port writes the demo and ends.
    form->Text1.Text = "-nosound -maxdemo 1 -record \"" + dir->file("the demo") + "\"";
    form->playFromSkill = 4;
    GameMap map07;
    map07.marker = "MAP07";
    map07.form = MapForm::Numbered;
    map07.number = 7;
    form->playFrom_click(map07);
    ASSERT_TRUE(services.messages.empty());
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(services.started.back().arguments, std::vector<std::string> {"@" + form->programFile("whatever.rsp")});

    const bool ended = waitForEnd(services, ids[0], 60s);
    if (!ended)
        ::kill(static_cast<pid_t>(ids[0]), SIGKILL);
    const std::string log = readBytes(output);
    ASSERT_TRUE(ended) << log;
    ASSERT_TRUE(fileExists(dir->file("the demo.lmp"))) << log;
    EXPECT_EQ(readBytes(dir->file("the demo.lmp")).substr(0, 4), std::string("\x6d\x03\x01\x07", 4)) << log;
}

} // namespace kw::test
