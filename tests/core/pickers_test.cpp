#include <filesystem>

#include "support/fixture.h"

namespace kw::test {

using Pickers = FormTest;

namespace {

const std::string kExeFilter = "EXE Files (.exe)|*.exe|Batch files (.bat)|*.bat";
const std::string kWadFilter = "WAD files (.wad)|*.wad";

} // namespace

// Catches a picker that sets the wrong title, filter, flags or dialog kind, or touches the
// initial directory and filter index it must leave as the last user left them.
TEST_F(Pickers, EachSetsItsOwnPropertiesAndLeavesTheRest)
{
    form->loader.InitDir = "/somewhere/else";
    form->loader.FilterIndex = 2;
    form->loader.FileName = "/maps/last one.wad";
    services.fileAnswers = {"/games/zdoom.exe", "/iwads/doom2.wad"};

    form->Command1_Click();
    form->Command10_Click();

    ASSERT_EQ(services.dialogs.size(), 2u);
    const DialogShown expected[] = {
        {.save = false, .title = "Choose the ZDoom EXE or Batch", .filter = kExeFilter,
         .fileName = "/maps/last one.wad", .initDir = "/somewhere/else", .flags = cdlFileMustExist | cdlHideReadOnly,
         .filterIndex = 2},
        {.save = false, .title = "Set the IWAD for the game", .filter = kWadFilter, .fileName = "",
         .initDir = "/somewhere/else", .flags = cdlFileMustExist | cdlHideReadOnly, .filterIndex = 2},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].title);
        const DialogShown& shown = services.dialogs[i];
        EXPECT_EQ(shown.save, expected[i].save);
        EXPECT_EQ(shown.title, expected[i].title);
        EXPECT_EQ(shown.filter, expected[i].filter);
        EXPECT_EQ(shown.fileName, expected[i].fileName);
        EXPECT_EQ(shown.initDir, expected[i].initDir);
        EXPECT_EQ(shown.flags, expected[i].flags);
        EXPECT_EQ(shown.filterIndex, expected[i].filterIndex);
    }

    EXPECT_EQ(form->exePath.Text, "\"/games/zdoom.exe\"");
    EXPECT_EQ(form->IWAD.Text, "\"/iwads/doom2.wad\"");
    EXPECT_TRUE(services.messages.empty());
}

// Catches a stored path that is escaped, trimmed or quoted otherwise than one quote at each end.
TEST_F(Pickers, StoreTheChosenPathBetweenTwoQuotes)
{
    for (const std::string path : {"/games/zdoom.exe", "/my games/port dir/start port.bat", "/a/it's odd #1 $x.exe"}) {
        SCOPED_TRACE(path);
        services.fileAnswers = {path, path};
        form->Command1_Click();
        form->Command10_Click();
        EXPECT_EQ(form->exePath.Text, "\"" + path + "\"");
        EXPECT_EQ(form->IWAD.Text, "\"" + path + "\"");
    }
}

// Catches a cancel that clears or changes the field, shows a message, or lets the failure escape.
TEST_F(Pickers, CancelLeavesTheFieldAsItWas)
{
    for (const std::string before : {"", "\"/games/zdoom.exe\""}) {
        SCOPED_TRACE(before);
        form->exePath.Text = before;
        form->IWAD.Text = before;
        services.fileAnswers = {std::nullopt, std::nullopt};
        EXPECT_NO_THROW(form->Command1_Click());
        EXPECT_NO_THROW(form->Command10_Click());
        EXPECT_EQ(form->exePath.Text, before);
        EXPECT_EQ(form->IWAD.Text, before);
    }
    EXPECT_TRUE(services.messages.empty());
}

// Catches the executable picker clearing the file name: right after the IWAD picker it must offer
// the IWAD just chosen, and confirming that offer stores the IWAD's path in exePath.
TEST_F(Pickers, ExecutablePickerOffersTheLastFileName)
{
    services.fileAnswers = {"/iwads/doom2.wad"};
    form->Command10_Click();
    services.onDialog = [](const DialogShown& shown) { EXPECT_EQ(shown.fileName, "/iwads/doom2.wad"); };
    services.fileAnswers = {"/iwads/doom2.wad"};
    form->Command1_Click();
    EXPECT_EQ(form->exePath.Text, "\"/iwads/doom2.wad\"");

    // The IWAD picker clears what the executable picker left.
    services.onDialog = [](const DialogShown& shown) { EXPECT_EQ(shown.fileName, ""); };
    services.fileAnswers = {std::nullopt};
    form->Command10_Click();
    ASSERT_EQ(services.dialogs.size(), 3u);
}

// Catches the working directory not starting where the program was started, not following a
// confirmed pick (Play starts the port there and closing deletes relative to it), moving on a
// cancel, or moving despite flag 8.
TEST_F(Pickers, WorkingDirectoryFollowsAConfirmedPick)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir->file("port dir"));
    fs::create_directories(dir->file("iwads"));
    services.workingDirectory = dir->path();
    EXPECT_EQ(restart().workingDirectory, dir->path());

    services.fileAnswers = {dir->file("port dir/port")};
    form->Command1_Click();
    EXPECT_EQ(fs::path(form->workingDirectory), fs::path(dir->file("port dir")));

    services.fileAnswers = {std::nullopt};
    form->Command10_Click();
    EXPECT_EQ(fs::path(form->workingDirectory), fs::path(dir->file("port dir")));

    services.fileAnswers = {dir->file("iwads/doom2.wad")};
    form->Command10_Click();
    EXPECT_EQ(fs::path(form->workingDirectory), fs::path(dir->file("iwads")));

    form->loader.Flags = cdlNoChangeDir | cdlHideReadOnly;
    services.fileAnswers = {dir->file("port dir/other")};
    form->ShowOpen();
    EXPECT_EQ(fs::path(form->workingDirectory), fs::path(dir->file("iwads")));
}

} // namespace kw::test
