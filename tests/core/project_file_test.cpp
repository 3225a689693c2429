#include <algorithm>
#include <filesystem>

#include "support/fixture.h"

namespace kw::test {
namespace {

const std::vector<std::string> kHeader = projectHeader("2026-12-22 10:00:00");

class ProjectFile : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        form->Form_Load(); // first run: the built-in project, doom.cfg, is current
        services.messages.clear();
    }
    std::string path() const { return dir->file("doom.cfg"); }
};

// Catches any byte of the fixed lines, the order of the sections or the line ends written wrongly.
TEST_F(ProjectFile, TheEighteenLineExampleIsWrittenByteForByteAndReadBack)
{
    form->Text1.Text = "-warp 1 1";
    form->exePath.Text = "\"/doom/port\"";
    form->IWAD.Text = "\"/doom/doom2.wad\"";
    form->wadlist[1].AddItem("\"/maps/c.deh\"");
    form->wadlist[0].AddItem("\"/maps/a.wad\"");
    form->wadlist[0].AddItem("\"/maps/b.wad\"");
    form->wadlist[0].setSelected(1, true);
    form->SaveProject();

    std::vector<std::string> expected = kHeader;
    for (const char* line : {"-warp 1 1", ";Doom executable", "\"/doom/port\"", ";Current IWAD", "\"/doom/doom2.wad\"",
                             ";The DeHackEd/BEX Patches (followed by a null character on a seperate line)",
                             "\"/maps/c.deh\"", "end", ";Other PWads", ";This list can be as long as one wants.",
                             "\"/maps/a.wad\"", "\"/maps/b.wad\""})
        expected.push_back(line);
    const std::string written = readBytes(path());
    ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 18);
    EXPECT_EQ(written, crlf(expected));

    // A fresh window whose current project is the built-in one, doom.cfg.
    Form1& second = restart();
    second.LoadProject();
    EXPECT_EQ(second.Text1.Text, "-warp 1 1");
    EXPECT_EQ(second.exePath.Text, "\"/doom/port\"");
    EXPECT_EQ(second.IWAD.Text, "\"/doom/doom2.wad\"");
    EXPECT_EQ(texts(second.wadlist[1]), std::vector<std::string> {"\"/maps/c.deh\""});
    EXPECT_EQ(texts(second.wadlist[0]), (std::vector<std::string> {"\"/maps/a.wad\"", "\"/maps/b.wad\""}));
    EXPECT_EQ(second.wadlist[0].SelCount(), 0);
    EXPECT_TRUE(services.messages.empty());
}

// Catches empty values shifting the later sections, and a missing "end" or trailing junk when a list is empty.
TEST_F(ProjectFile, EmptyValuesAndEmptyListsKeepTheirPlaces)
{
    form->SaveProject();
    std::vector<std::string> expected = kHeader;
    for (const char* line : {"", ";Doom executable", "", ";Current IWAD", "",
                             ";The DeHackEd/BEX Patches (followed by a null character on a seperate line)", "end",
                             ";Other PWads", ";This list can be as long as one wants."})
        expected.push_back(line);
    EXPECT_EQ(readBytes(path()), crlf(expected));

    form->exePath.Text = "stale";
    form->IWAD.Text = "stale";
    form->wadlist[0].AddItem("stale");
    form->LoadProject();
    EXPECT_EQ(form->exePath.Text, "");
    EXPECT_EQ(form->IWAD.Text, "");
    EXPECT_EQ(form->wadlist[0].ListCount(), 0);
}

struct SectionCase {
    const char* what;
    std::vector<std::string> file;
    std::string parameters, executable, iwad;
    std::vector<std::string> patches, pwads;
    bool message = false;
};

void PrintTo(const SectionCase& c, std::ostream* os)
{
    *os << c.what;
}

class ProjectSections : public ProjectFile, public ::testing::WithParamInterface<SectionCase> {};

// Catches the section counter miscounting comments, empty lines, the end marker or a version mismatch.
TEST_P(ProjectSections, ReadAsTheSectionCounterSays)
{
    const SectionCase& c = GetParam();
    form->exePath.Text = "old exe";
    form->IWAD.Text = "old iwad";
    form->Text1.Text = "old parameters";
    form->wadlist[0].AddItem("old pwad");
    form->wadlist[1].AddItem("old patch");
    writeBytes(path(), crlf(c.file));
    form->LoadProject();
    EXPECT_EQ(form->Text1.Text, c.parameters);
    EXPECT_EQ(form->exePath.Text, c.executable);
    EXPECT_EQ(form->IWAD.Text, c.iwad);
    EXPECT_EQ(texts(form->wadlist[1]), c.patches);
    EXPECT_EQ(texts(form->wadlist[0]), c.pwads);
    if (c.message) {
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].prompt, "I had a problem loading the config file you specified.");
        EXPECT_EQ(services.messages[0].style, vbCritical);
        EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
    } else {
        EXPECT_TRUE(services.messages.empty());
    }
}

using V = std::vector<std::string>;
const std::string kVersion = "Version  2. 7. 0";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectSections,
    ::testing::Values(
        SectionCase {.what = "comments everywhere",
                     .file = {";x", kVersion, ";x", "-p", ";x", "exe", ";x", "iwad", "p1", ";between", "p2", "end",
                              ";x", "w1", ";between", "w2", ";x"},
                     .parameters = "-p", .executable = "exe", .iwad = "iwad", .patches = V {"p1", "p2"},
                     .pwads = V {"w1", "w2"}},
        SectionCase {.what = "end prefix ends the patches",
                     .file = {kVersion, "-p", "exe", "iwad", "p1", "endless", "w1"}, .parameters = "-p",
                     .executable = "exe", .iwad = "iwad", .patches = V {"p1"}, .pwads = V {"w1"}},
        SectionCase {.what = "capital E is a patch",
                     .file = {kVersion, "-p", "exe", "iwad", "End", "END", "end", "w1"}, .parameters = "-p",
                     .executable = "exe", .iwad = "iwad", .patches = V {"End", "END"}, .pwads = V {"w1"}},
        SectionCase {.what = "empty lines in each section",
                     .file = {kVersion, "", "", "", "", "p1", "", "end", "", "w1", ""}, .parameters = "",
                     .executable = "", .iwad = "", .patches = V {"", "p1", ""}, .pwads = V {"w1"}},
        SectionCase {.what = "no end marker",
                     .file = {kVersion, "-p", "exe", "iwad", "p1", ";Other PWads", "w1", "w2"}, .parameters = "-p",
                     .executable = "exe", .iwad = "iwad", .patches = V {"p1", "w1", "w2"}, .pwads = V {}},
        SectionCase {.what = "stops after the executable", .file = {kVersion, "-p", "exe"}, .parameters = "-p",
                     .executable = "exe", .iwad = "old iwad", .patches = V {}, .pwads = V {}},
        SectionCase {.what = "only comments", .file = {";a", ";b"}, .parameters = "", .executable = "old exe",
                     .iwad = "old iwad", .patches = V {}, .pwads = V {}},
        SectionCase {.what = "empty file", .file = {}, .parameters = "", .executable = "old exe", .iwad = "old iwad",
                     .patches = V {}, .pwads = V {}},
        SectionCase {.what = "another version", .file = {"Version  2. 6. 0", "-p", "exe"}, .parameters = "",
                     .executable = "old exe", .iwad = "old iwad", .patches = V {}, .pwads = V {}, .message = true},
        SectionCase {.what = "trailing space", .file = {kVersion + " ", "-p", "exe"}, .parameters = "",
                     .executable = "old exe", .iwad = "old iwad", .patches = V {}, .pwads = V {}, .message = true},
        SectionCase {.what = "lower-case v", .file = {"version  2. 7. 0", "-p"}, .parameters = "",
                     .executable = "old exe", .iwad = "old iwad", .patches = V {}, .pwads = V {}, .message = true},
        SectionCase {.what = "one space fewer", .file = {"Version 2. 7. 0", "-p"}, .parameters = "",
                     .executable = "old exe", .iwad = "old iwad", .patches = V {}, .pwads = V {}, .message = true},
        SectionCase {.what = "empty first line", .file = {"", kVersion, "-p"}, .parameters = "",
                     .executable = "old exe", .iwad = "old iwad", .patches = V {}, .pwads = V {}, .message = true}),
    [](const auto& info) { return caseName(info.param.what); });

// Catches a missing project file that empties the window or shows a message.
TEST_F(ProjectFile, AMissingFileChangesNothingAndShowsNothing)
{
    form->Text1.Text = "-fast";
    form->exePath.Text = "exe";
    form->wadlist[0].AddItem("w");
    form->wadlist[0].setSelected(0, true);
    form->LoadProject();
    EXPECT_EQ(form->Text1.Text, "-fast");
    EXPECT_EQ(form->exePath.Text, "exe");
    EXPECT_EQ(form->wadlist[0].ListCount(), 1);
    EXPECT_TRUE(form->wadlist[0].Selected(0));
    EXPECT_TRUE(services.messages.empty());
}

// Catches a save with no current project, or with an empty file name, creating a file; and a
// project without a file name passed over in silence, so its settings are never kept anywhere.
TEST_F(ProjectFile, NoCurrentProjectWritesNothingAndAnEmptyFileNameIsAFailure)
{
    form->CurrentProject = -1;
    form->SaveProject();
    form->LoadProject();
    form->CurrentProject = 5;
    form->SaveProject();
    form->LoadProject();
    EXPECT_TRUE(services.messages.empty());

    form->CurrentProject = 0;
    form->Combo2.setList(0, "");
    try {
        form->SaveProject();
        ADD_FAILURE() << "a project without a file name was taken as saved";
    } catch (const VbError& error) {
        EXPECT_EQ(error.path(), dir->path() + "/");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}), 1); // launch.ini alone
    form->Text1.Text = "-kept";
    form->LoadProject();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, "I had a problem loading the config file you specified.");
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_EQ(form->Text1.Text, "-kept");
}

// Catches a damaged project file overwritten by the partial project the window holds after the load failed.
TEST_F(ProjectFile, AFileThatFailedToLoadIsKeptBesideTheFirstSaveOverIt)
{
    const std::string damaged = crlf({"Version  9. 9. 9", "-from another version", "\"/doom/port\""});
    writeBytes(path(), damaged);
    form->LoadProject();
    ASSERT_EQ(services.messages.size(), 1u);
    form->SaveProject();
    EXPECT_EQ(readBytes(path() + ".bak"), damaged);
    // Only the first save keeps a copy: the next one must not overwrite the copy with our own file.
    form->SaveProject();
    EXPECT_EQ(readBytes(path() + ".bak"), damaged);
}

// Catches a list that grows past 32,767 entries when a project file holds more.
TEST_F(ProjectFile, AFileWithMoreEntriesThanAListHoldsStopsWithTheMessage)
{
    std::string file = crlf({kVersion, "", "", "", "end"});
    for (int i = 0; i < kMaxListEntries + 2; ++i)
        file += "w" + std::to_string(i) + "\r\n";
    writeBytes(path(), file);
    form->LoadProject();
    EXPECT_EQ(form->wadlist[0].ListCount(), kMaxListEntries);
    EXPECT_EQ(form->wadlist[0].List(kMaxListEntries - 1), "w32766");
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
}

} // namespace
} // namespace kw::test
