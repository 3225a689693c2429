#include <sys/stat.h>

#include <filesystem>

#include "editing/game_folders.h"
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
        {.save = false,
         .title = "Choose the ZDoom EXE or Batch",
         .filter = kExeFilter,
         .fileName = "/maps/last one.wad",
         .initDir = "/somewhere/else",
         .flags = cdlFileMustExist | cdlHideReadOnly,
         .filterIndex = 2},
        {.save = false,
         .title = "Set the IWAD for the game",
         .filter = kWadFilter,
         .fileName = "",
         .initDir = "/somewhere/else",
         .flags = cdlFileMustExist | cdlHideReadOnly,
         .filterIndex = 2},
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

// Catches the executable picker clearing the file name, or offering it without its folder: right
// after the IWAD picker it offers the IWAD just chosen, by its full path; the IWAD picker clears it.
TEST_F(Pickers, ExecutablePickerOffersTheLastFileWithItsFolder)
{
    services.fileAnswers = {"/iwads/doom2.wad"};
    form->Command10_Click();
    services.onDialog = [](const DialogShown& shown) {
        EXPECT_EQ(shown.fileName, "/iwads/doom2.wad");
        EXPECT_EQ(shown.offered, "/iwads/doom2.wad");
        EXPECT_EQ(shown.folder, "/iwads");
    };
    services.fileAnswers = {"/games/zdoom.exe"};
    form->Command1_Click();
    EXPECT_EQ(form->exePath.Text, "\"/games/zdoom.exe\"");

    // The IWAD picker clears what the executable picker left.
    services.onDialog = [](const DialogShown& shown) {
        EXPECT_EQ(shown.fileName, "");
        EXPECT_EQ(shown.offered, "");
    };
    services.fileAnswers = {std::nullopt};
    form->Command10_Click();
    ASSERT_EQ(services.dialogs.size(), 3u);
}

// Catches the EXE picker taking as the port what is no program, which fails only at Play (a WAD, a
// project file, a folder), or refusing what its filter stands for: a file the user may run, also
// through a link, and .exe and .bat files whatever their permissions. A refused file is named in
// one message, the dialog opens again where it lies, and the field keeps its value.
TEST_F(Pickers, ExecutablePickerRefusesWhatIsNoProgramAndAsksAgain)
{
    namespace fs = std::filesystem;
    const auto make = [this](const char* name, mode_t mode) {
        fs::create_directories(fs::path(dir->file(name)).parent_path());
        writeBytes(dir->file(name), "#!/bin/sh\n");
        ::chmod(dir->file(name).c_str(), mode);
        return dir->file(name);
    };
    make("ports/port", 0755);
    make("ports/setup.EXE", 0644);
    make("ports/start.bat", 0644);
    make("wads/freedoom2.wad", 0644);
    make("projects/freedoom2.cfg", 0644);
    make("wads/not yours", 0644);
    fs::create_symlink(dir->file("ports/port"), dir->file("ports/link to port"));
    fs::create_directory(dir->file("odd.exe"));
    struct Case {
        const char* chosen;
        bool taken;
        const char* what = "The file\r"; // how a refusal names it
    };
    const Case cases[] = {
        {.chosen = "ports/port", .taken = true},
        {.chosen = "ports/link to port", .taken = true},
        {.chosen = "ports/setup.EXE", .taken = true},
        {.chosen = "ports/start.bat", .taken = true},
        // Gone since the dialog listed it: left to Play, which says it can't find it.
        {.chosen = "ports/gone", .taken = true},
        {.chosen = "wads/freedoom2.wad", .taken = false},
        {.chosen = "projects/freedoom2.cfg", .taken = false},
        {.chosen = "wads/not yours", .taken = false},
        {.chosen = "ports", .taken = false, .what = "The folder\r"},
        {.chosen = "odd.exe", .taken = false, .what = "The folder\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const std::string chosen = dir->file(c.chosen);
        form->exePath.Text = "\"/games/old port\"";
        services.dialogs.clear();
        services.messages.clear();
        services.fileAnswers = {chosen, std::nullopt};
        form->Command1_Click();
        if (c.taken) {
            EXPECT_EQ(form->exePath.Text, storedPath(chosen));
            EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
            EXPECT_EQ(services.dialogs.size(), 1u);
            services.fileAnswers.clear();
            continue;
        }
        EXPECT_EQ(form->exePath.Text, "\"/games/old port\"");
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].prompt,
                  c.what + chosen +
                      "\ris no program, so it can't be the port. Choose the port itself: a file you may run, or an "
                      ".exe or .bat file.");
        EXPECT_EQ(services.messages[0].style, vbCritical);
        ASSERT_EQ(services.dialogs.size(), 2u);
        EXPECT_EQ(services.dialogs[1].title, "Choose the ZDoom EXE or Batch");
        EXPECT_EQ(services.dialogs[1].offered, chosen);
        EXPECT_EQ(services.dialogs[1].folder, std::string(folderOfPath(chosen)));
    }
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

enum class Picker { Exe, Iwad };

struct OpenCase {
    const char* what;
    Picker picker;
    const char* workingDirectory; // in the program directory
    std::string field;            // the picker's field
    std::string offered = {};     // the file name the dialog offers (the EXE picker keeps it)
    std::string initDir = {};
    bool nothingFound = false;  // the machine has none of the folders
    const char* folder = {};    // where it opens: in the program directory, or from '/' on
    const char* offeredAs = {}; // the name its name box offers, in the program directory; none
};

// Catches a picker's dialog opening in a folder that holds nothing to pick (the IWAD dialog in the
// port's /usr/games, the EXE dialog among PWADs) when the working directory holds none of its
// files; one that leaves a working directory that does hold them, the field's own folder, the
// folder of an offered name or InitDir; one that opens anywhere but the working directory when no
// folder is found; and a sidebar that does not list the folders found, in order.
TEST_F(Pickers, OpenWhereTheirKindOfFileIsKept)
{
    namespace fs = std::filesystem;
    const auto make = [](const std::string& path, const std::string& bytes = "x") {
        fs::create_directories(fs::path(path).parent_path());
        writeBytes(path, bytes);
    };
    // The machine's folders, below a sandbox.
    const std::string root = dir->file("root");
    make(root + "/wads/DOOM2.WAD");
    make(root + "/usr/share/games/doom/freedoom2.wad");
    make(root + "/usr/games/woof");
    ::chmod((root + "/usr/games/woof").c_str(), 0755);
    make(root + "/usr/games/freedoom2");
    ::chmod((root + "/usr/games/freedoom2").c_str(), 0755);
    make(root + "/home/me/.local/bin/crispy-doom");
    ::chmod((root + "/home/me/.local/bin/crispy-doom").c_str(), 0755);
    fs::create_directories(dir->file("empty root"));
    services.environment = {{"HOME", "/home/me"}, {"DOOMWADDIR", "/wads"}, {"XDG_DATA_DIRS", "/nowhere"}};
    // The folders the player works in.
    fs::create_directories(dir->file("nothing"));
    make(dir->file("nothing/notes.txt"));
    make(dir->file("with wad/maps.WAD"));
    make(dir->file("with port/port.sh"));
    ::chmod(dir->file("with port/port.sh").c_str(), 0755);
    make(dir->file("iwad dir/doom2.wad"));
    make(dir->file("port dir/port"));

    const OpenCase cases[] = {
        {.what = "IWAD: the working directory holds a WAD",
         .picker = Picker::Iwad,
         .workingDirectory = "with wad",
         .field = storedPath(dir->file("iwad dir/doom2.wad")),
         .folder = "with wad"},
        {.what = "IWAD: the field set and present",
         .picker = Picker::Iwad,
         .workingDirectory = "nothing",
         .field = storedPath(dir->file("iwad dir/doom2.wad")),
         .folder = "iwad dir"},
        {.what = "IWAD: the field set and missing",
         .picker = Picker::Iwad,
         .workingDirectory = "nothing",
         .field = storedPath(dir->file("gone/doom2.wad")),
         .folder = "/wads"},
        {.what = "IWAD: nothing found",
         .picker = Picker::Iwad,
         .workingDirectory = "nothing",
         .field = "",
         .nothingFound = true,
         .folder = "nothing"},
        {.what = "EXE: the working directory holds a program",
         .picker = Picker::Exe,
         .workingDirectory = "with port",
         .field = storedPath(dir->file("port dir/port")),
         .folder = "with port"},
        {.what = "EXE: the field set and present",
         .picker = Picker::Exe,
         .workingDirectory = "nothing",
         .field = storedPath(dir->file("port dir/port")),
         .folder = "port dir"},
        {.what = "EXE: the field set and missing",
         .picker = Picker::Exe,
         .workingDirectory = "nothing",
         .field = storedPath(dir->file("gone/port")),
         .folder = "/usr/games"},
        {.what = "EXE: nothing found",
         .picker = Picker::Exe,
         .workingDirectory = "nothing",
         .field = "",
         .nothingFound = true,
         .folder = "nothing"},
        {.what = "EXE: the offered name's folder",
         .picker = Picker::Exe,
         .workingDirectory = "nothing",
         .field = "",
         .offered = dir->file("iwad dir/doom2.wad"),
         .folder = "iwad dir",
         .offeredAs = "iwad dir/doom2.wad"},
        // Among the ports a bare name would name their program of that name.
        {.what = "EXE: a bare name offered where it was read, though it opens among the ports",
         .picker = Picker::Exe,
         .workingDirectory = "nothing",
         .field = "",
         .offered = "freedoom2",
         .folder = "/usr/games",
         .offeredAs = "nothing/freedoom2"},
        {.what = "EXE: InitDir",
         .picker = Picker::Exe,
         .workingDirectory = "nothing",
         .field = "",
         .initDir = "/somewhere",
         .folder = "/somewhere"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        services.sandbox = c.nothingFound ? dir->file("empty root") : root;
        form->workingDirectory = dir->file(c.workingDirectory);
        form->loader.FileName = c.offered;
        form->loader.InitDir = c.initDir;
        services.dialogs.clear();
        services.fileAnswers = {std::nullopt};
        if (c.picker == Picker::Iwad) {
            form->IWAD.Text = c.field;
            form->Command10_Click();
        } else {
            form->exePath.Text = c.field;
            form->Command1_Click();
        }
        ASSERT_EQ(services.dialogs.size(), 1u);
        const std::string folder = std::string(c.folder).starts_with('/') ? c.folder : dir->file(c.folder);
        EXPECT_EQ(services.dialogs[0].folder, folder);
        EXPECT_FALSE(services.dialogs[0].severalFiles);
        EXPECT_EQ(services.dialogs[0].offered, c.offeredAs ? dir->file(c.offeredAs) : std::string());
        const std::vector<std::string> places = c.nothingFound ? std::vector<std::string> {}
                                                : c.picker == Picker::Iwad
                                                    ? std::vector<std::string> {"/wads", "/usr/share/games/doom"}
                                                    : std::vector<std::string> {"/usr/games", "/home/me/.local/bin"};
        EXPECT_EQ(services.dialogs[0].places, places);
    }
}

// Catches the IWAD dialog of a DOOMWADPATH of many folders opening anywhere but in the first one
// that holds a WAD, or with a sidebar that is not the first kMostGameFolders of them in order.
TEST_F(Pickers, AManyFolderPathOpensInItsFirstIwadFolderWithTheFirst32InTheSidebar)
{
    namespace fs = std::filesystem;
    services.sandbox = dir->file("root");
    std::string path = "/wads/none";
    fs::create_directories(services.sandbox + "/wads/none");
    std::vector<std::string> places;
    for (int i = 0; i < 40; ++i) {
        const std::string folder = "/wads/" + std::to_string(i);
        fs::create_directories(services.sandbox + folder);
        writeBytes(services.sandbox + folder + "/map.wad", "PWAD");
        path += ":" + folder;
        if (places.size() < kMostGameFolders)
            places.push_back(folder);
    }
    services.environment = {{"DOOMWADPATH", path}, {"XDG_DATA_DIRS", "/nowhere"}};
    fs::create_directories(dir->file("nothing"));
    form->workingDirectory = dir->file("nothing");
    services.fileAnswers = {std::nullopt};

    form->Command10_Click();
    ASSERT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(services.dialogs[0].folder, "/wads/0");
    EXPECT_EQ(services.dialogs[0].places, places);
}

// Catches the pickers' rule reaching the other dialogs: Add, New's project file and Save to Batch
// still open where they did (the working directory, the program directory) and list no folders.
TEST_F(Pickers, TheOtherDialogsKeepWhereTheyOpen)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir->file("root/wads"));
    writeBytes(dir->file("root/wads/doom2.wad"), "IWAD");
    services.sandbox = dir->file("root");
    services.environment = {{"DOOMWADDIR", "/wads"}};
    fs::create_directories(dir->file("nothing"));
    form->workingDirectory = dir->file("nothing");
    form->exePath.Text = storedPath("/usr/games/woof");
    services.fileAnswers = {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    services.inputAnswers = {"Third"};

    form->Command5_Click(0);
    form->Command5_Click(1);
    form->batch_click();
    form->Command8_Click(); // New: its name, then its project file, cancelled
    ASSERT_EQ(services.dialogs.size(), 4u);
    for (size_t i = 0; i < services.dialogs.size(); ++i) {
        SCOPED_TRACE(services.dialogs[i].title);
        EXPECT_EQ(services.dialogs[i].folder, i < 3 ? dir->file("nothing") : dir->path());
        EXPECT_EQ(services.dialogs[i].places, std::vector<std::string> {});
        // Only Add takes several files.
        EXPECT_EQ(services.dialogs[i].severalFiles, i < 2);
    }
}

} // namespace kw::test
