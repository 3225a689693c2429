#include <string>

#include <gtest/gtest.h>

#include "launch/batch_line.h"
#include "support/fixture.h"
#include "window/dialog_rules.h"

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

} // namespace
} // namespace kw::test
