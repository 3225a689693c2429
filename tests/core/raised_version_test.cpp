// The core built with a program version above the project's (tests/CMakeLists.txt): a release
// that raises the program's version reads and writes project files as every other does.
#include <string>
#include <vector>

#include "base/version.h"
#include "support/fixture.h"

namespace kw::test {
namespace {

const std::string kLoadMessage = "I had a problem loading the config file you specified.";

std::string programVersion()
{
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
}

// A project file as release 2.7.0 wrote it, but for its first line, the date of the save.
std::string projectFile(const std::string& modified, const std::string& versionLine)
{
    std::vector<std::string> lines = projectHeader(modified);
    lines[1] = versionLine;
    for (const char* line :
         {"-warp 1 1", ";Doom executable", "\"/doom/port\"", ";Current IWAD", "\"/doom/doom2.wad\"",
          ";The DeHackEd/BEX Patches (followed by a null character on a seperate line)", "\"/maps/c.deh\"", "end",
          ";Other PWads", ";This list can be as long as one wants.", "\"/maps/a.wad\"", "\"/maps/b.wad\""})
        lines.emplace_back(line);
    return crlf(lines);
}

class RaisedVersion : public FormTest {
protected:
    // Start-up on a project list that selects doom.cfg, holding these bytes.
    void startWith(const std::string& bytes)
    {
        writeBytes(dir->file("launch.ini"), crlf({" 0 ", " 1 ", "Mine", "doom.cfg"}));
        writeBytes(path(), bytes);
        restart().Form_Load();
    }
    std::string path() const { return dir->file("doom.cfg"); }
};

// Catches the project file's version line taken from the program's version: a build whose version
// is raised would refuse every file the releases before it wrote (its lists emptied at the next
// save) and write a line they can't read. Info's title still names the raised version.
TEST_F(RaisedVersion, AFileOfTheFormatsVersionLoadsAndIsSavedWithTheSameLine)
{
    form->info_click();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook v" + programVersion());
    ASSERT_NE(programVersion(), "2.7.0") << "this build's version is not raised";
    services.messages.clear();

    startWith(projectFile("2026-01-01 09:00:00", "Version  2. 7. 0"));
    EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
    EXPECT_EQ(form->Text1.Text, "-warp 1 1");
    EXPECT_EQ(form->exePath.Text, "\"/doom/port\"");
    EXPECT_EQ(form->IWAD.Text, "\"/doom/doom2.wad\"");
    EXPECT_EQ(texts(form->wadlist[1]), std::vector<std::string> {"\"/maps/c.deh\""});
    EXPECT_EQ(texts(form->wadlist[0]), (std::vector<std::string> {"\"/maps/a.wad\"", "\"/maps/b.wad\""}));

    form->SaveProject();
    EXPECT_EQ(readBytes(path()), projectFile(services.now, "Version  2. 7. 0"));
    EXPECT_FALSE(fileExists(path() + ".bak"));
}

// Catches a reader that takes any version line, or this build's own: a file whose line names the
// raised program version fails to load, and its first save keeps a copy of it.
TEST_F(RaisedVersion, AFileWithTheProgramsVersionLineIsAnotherFormat)
{
    const std::string raised = "Version  " + std::to_string(kVersionMajor) + ". " + std::to_string(kVersionMinor) +
                               ". " + std::to_string(kVersionRevision);
    const std::string bytes = projectFile("2026-01-01 09:00:00", raised);
    startWith(bytes);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_TRUE(services.messages[0].prompt.starts_with(kLoadMessage)) << services.messages[0].prompt;
    EXPECT_EQ(form->wadlist[0].ListCount(), 0);

    form->SaveProject();
    EXPECT_EQ(readBytes(path() + ".bak"), bytes);
    EXPECT_NE(readBytes(path()).find("\r\nVersion  2. 7. 0\r\n"), std::string::npos);
}

} // namespace
} // namespace kw::test
