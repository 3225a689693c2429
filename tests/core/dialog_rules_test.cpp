#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "launch/batch_line.h"
#include "support/fixture.h"
#include "window/dialog_rules.h"
#include "window/file_types.h"

namespace kw::test {
namespace {

// Catches a dialog opening elsewhere than InitDir, then the offered file's folder (a relative one
// read from the working directory, the root kept), then the working directory; or offering the
// name with its folder.
TEST(DialogStart, OpensInTheFirstFolderGivenAndOffersTheBareName)
{
    struct Case {
        const char* initDir;
        const char* fileName;
        const char* workingDirectory;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {.initDir = "/init", .fileName = "/maps/a.wad", .workingDirectory = "/wd", .folder = "/init", .name = "a.wad"},
        {.initDir = "", .fileName = "/maps/a.wad", .workingDirectory = "/wd", .folder = "/maps", .name = "a.wad"},
        {.initDir = "", .fileName = "/a.wad", .workingDirectory = "/wd", .folder = "/", .name = "a.wad"},
        {.initDir = "", .fileName = "maps/a.wad", .workingDirectory = "/wd", .folder = "/wd/maps", .name = "a.wad"},
        {.initDir = "", .fileName = "a.wad", .workingDirectory = "/wd", .folder = "/wd", .name = "a.wad"},
        {.initDir = "", .fileName = "", .workingDirectory = "/wd", .folder = "/wd", .name = ""},
        {.initDir = "", .fileName = "", .workingDirectory = "", .folder = "", .name = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.initDir) + " | " + c.fileName + " | " + c.workingDirectory);
        CommonDialog dialog;
        dialog.InitDir = c.initDir;
        dialog.FileName = c.fileName;
        const DialogStart start = dialogStart(dialog, c.workingDirectory);
        EXPECT_EQ(start.folder, c.folder);
        EXPECT_EQ(start.name, c.name);
    }
}

// Catches typed names lost, merged, reordered or split at a quote inside a name (the dialog joins a
// chosen "q"x.wad" so), an empty pair of quotes taken for a name (it would name the folder), and a
// name without a leading quote cut at a quote inside it, which would name another file.
TEST(TypedFileNames, QuotedNamesInOrderAndAnyOtherTextAsOneName)
{
    using Names = std::vector<std::string>;
    const std::pair<const char*, Names> cases[] = {
        {"", {}},
        {"a.wad", {"a.wad"}},
        {"my map.wad", {"my map.wad"}},
        {"/maps/a.wad", {"/maps/a.wad"}},
        {"q\"x.wad", {"q\"x.wad"}},
        {"a.wad \"b.wad\"", {"a.wad \"b.wad\""}},
        {"\"tweak.deh\" \"second.bex\"", {"tweak.deh", "second.bex"}},
        {"\"second.bex\" \"tweak.deh\"", {"second.bex", "tweak.deh"}},
        {"  \"b map.wad\"   \"a.wad\"", {"b map.wad", "a.wad"}},
        {"\"a1.wad\" \"a2.wad\" \"q\"x.wad\"", {"a1.wad", "a2.wad", "q\"x.wad"}},
        {"\"a.wad\" \"a.wad\"", {"a.wad", "a.wad"}},
        {"\"a.wad\" \"", {"a.wad"}},
        {"\"a.wad\" \"be", {"a.wad", "be"}},
        {"\"\"", {}},
        {"\"a.wad\" junk \"b.wad\"", {"a.wad", "b.wad"}},
    };
    for (const auto& [text, names] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(typedFileNames(text), names);
    }
}

// Catches a filter's patterns read otherwise than where they were written: letter case minded,
// "*.*" taken for "has a dot", "*" or "?" matching too little or too much (a "*" that does not
// take up a run it must backtrack over), "*.exe" not standing for programs, the first filter
// entry taken from another place, or a description and its patterns split wrongly.
TEST(FileTypes, PatternsKeepTheirWindowsMeaning)
{
    struct Case {
        const char* filter;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"WAD files (.wad)|*.wad", "DOOM2.WAD", true},
        {"WAD files (.wad)|*.wad", "doom2.wad.bak", false},
        {"WAD files (.wad)|*.wad", "wad", false},
        {"DeHackEd Files (*.deh, *.bex)|*.deh;*.bex", "weapons.BEX", true},
        {"All files (*.*)|*.*", "no dot at all", true},
        {"Maps|map??.wad", "map01.wad", true},
        {"Maps|map??.wad", "map1.wad", false},
        {"Maps|map?.wad", "map\xC3\xA9.wad", true},
        {"Maps|*a*b*.wad", "xaxxaxbb.wad", true},
        {"Maps|*a*b*.wad", "xbxa.wad", false},
        {"EXE Files (.exe)|*.exe|Batch files (.bat)|*.bat", "setup.EXE", true},
        {"EXE Files (.exe)|*.exe|Batch files (.bat)|*.bat", "start.bat", false},
        {"", "anything", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " | " + c.name);
        EXPECT_EQ(firstFilterTypes(c.filter).matchesName(c.name), c.matches);
    }
    EXPECT_TRUE(firstFilterTypes(kExeFilter).programs());
    EXPECT_FALSE(firstFilterTypes("WAD files (.wad)|*.wad").programs());
    const std::vector<FilterEntry> entries = filterEntries("Mods|*.wad;*.pk3|All|*.*|Lonely description");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].description, "Mods");
    EXPECT_EQ(entries[0].patterns, (std::vector<std::string> {"*.wad", "*.pk3"}));
    EXPECT_EQ(entries[1].patterns, std::vector<std::string> {"*.*"});
}

using DialogAnswers = FormTest;

// Catches the extension left behind by Save to Batch reaching an Open: a Linux port picked after a
// saved game would be stored as "port.bat". The Save's own answer gets it, name and title alike.
TEST_F(DialogAnswers, OnlyASaveCompletesANameWithoutADot)
{
    form->exePath.Text = storedPath("/usr/games/doom");
    services.fileAnswers = {dir->file("deathmatch"), dir->file("port")};

    form->batch_click();
    EXPECT_EQ(form->loader.FileName, dir->file("deathmatch.bat"));
    EXPECT_EQ(form->loader.FileTitle, "deathmatch.bat");
    EXPECT_TRUE(fileExists(dir->file("deathmatch.bat")));
    EXPECT_FALSE(fileExists(dir->file("deathmatch")));

    form->Command1_Click();
    EXPECT_EQ(form->loader.DefaultExt, kBatchExtension);
    EXPECT_EQ(form->exePath.Text, storedPath(dir->file("port")));
    EXPECT_EQ(form->loader.FileTitle, "port");
}

// Catches an abandoned question answered Yes (Clear would empty a list nobody sees), an OK box
// whose message is lost, or another style taken for a question.
TEST(AbandonedMessage, QuestionsAnswerNoAndOkBoxesAreToldElsewhere)
{
    struct Case {
        int style;
        int answer;
        bool toBeTold;
    };
    const Case cases[] = {
        {.style = vbOKOnly, .answer = vbOK, .toBeTold = true},
        {.style = vbCritical, .answer = vbOK, .toBeTold = true},
        {.style = vbYesNo, .answer = vbNo, .toBeTold = false},
        {.style = vbYesNo | vbQuestion, .answer = vbNo, .toBeTold = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const AbandonedMessage abandoned = abandonedMessage(c.style);
        EXPECT_EQ(abandoned.answer, c.answer);
        EXPECT_EQ(abandoned.toBeTold, c.toBeTold);
    }
    EXPECT_THROW(endAbandonedCommand(), SessionEnded);
}

// Catches a command going on after its dialog was abandoned: Clear's question empties nothing, and
// an abandoned picker ends the command with its field as it was instead of taking it for a cancel.
TEST_F(DialogAnswers, AbandonedDialogsLeaveTheProjectAsItWas)
{
    form->wadlist[0].AddItem(storedPath("/maps/a.wad"));
    form->exePath.Text = storedPath("/usr/games/doom");
    services.sessionEnded = true;

    form->Command6_Click(0);
    EXPECT_THROW(form->Command1_Click(), SessionEnded);

    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, "Are you sure?");
    EXPECT_EQ(texts(form->wadlist[0]), std::vector<std::string> {storedPath("/maps/a.wad")});
    EXPECT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(form->exePath.Text, storedPath("/usr/games/doom"));
}

// Catches a command that takes an abandoned file dialog for its own cancel or for a failure: Add,
// the IWAD picker and Save to Batch change no list or field, write no script, and hand the end of
// the session on to the window.
TEST_F(DialogAnswers, AbandonedFileDialogsChangeNothingAndHandTheEndOn)
{
    form->wadlist[1].AddItem(storedPath("/maps/a.deh"));
    form->exePath.Text = storedPath("/usr/games/doom");
    form->IWAD.Text = storedPath("/d/doom2.wad");
    services.sessionEnded = true;

    EXPECT_THROW(form->Command5_Click(0), SessionEnded);
    EXPECT_THROW(form->Command10_Click(), SessionEnded);
    EXPECT_THROW(form->batch_click(), SessionEnded);

    EXPECT_EQ(services.dialogs.size(), 3u);
    EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
    EXPECT_EQ(form->wadlist[0].ListCount(), 0);
    EXPECT_EQ(texts(form->wadlist[1]), std::vector<std::string> {storedPath("/maps/a.deh")});
    EXPECT_EQ(form->exePath.Text, storedPath("/usr/games/doom"));
    EXPECT_EQ(form->IWAD.Text, storedPath("/d/doom2.wad"));
    // Save to Batch saves the project before its dialog, and writes no script.
    EXPECT_TRUE(fileExists(dir->file("doom.cfg")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}), 1) << "a script was written";
}

} // namespace
} // namespace kw::test
