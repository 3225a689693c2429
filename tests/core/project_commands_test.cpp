#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/padded_number.h"
#include "support/fixture.h"
#include "support/unprivileged.h"

namespace kw::test {
namespace {

struct Settings {
    std::string params;
    std::string exe;
    std::string iwad;
    std::vector<std::string> patches;
    std::vector<std::string> pwads;
};

struct Project {
    std::string name;
    std::string file;
    std::optional<Settings> settings; // nullopt: the project has no file on disk
};

// A project file exactly as SaveProject writes it.
std::string fileOf(const Settings& s, const std::string& now)
{
    std::vector<std::string> lines = projectHeader(now);
    lines.insert(lines.end(), {s.params, ";Doom executable", s.exe, ";Current IWAD", s.iwad,
                               ";The DeHackEd/BEX Patches (followed by a null character on a seperate line)"});
    lines.insert(lines.end(), s.patches.begin(), s.patches.end());
    lines.insert(lines.end(), {"end", ";Other PWads", ";This list can be as long as one wants."});
    lines.insert(lines.end(), s.pwads.begin(), s.pwads.end());
    return crlf(lines);
}

std::string registryOf(int selected, const std::vector<std::string>& names, const std::vector<std::string>& files)
{
    std::string out = paddedNumber(selected) + "\r\n" + paddedNumber(static_cast<int>(names.size())) + "\r\n";
    for (size_t i = 0; i < names.size(); ++i)
        out += names[i] + "\r\n" + files[i] + "\r\n";
    return out;
}

const Settings kA {.params = "-warp 1 1",
                   .exe = "\"/games/a/port\"",
                   .iwad = "\"/games/a/doom.wad\"",
                   .patches = {"\"/maps/a.deh\""},
                   .pwads = {"\"/maps/a1.wad\"", "\"/maps/a2.wad\""}};
const Settings kB {.params = "-fast",
                   .exe = "\"/games/b/port\"",
                   .iwad = "\"/games/b/doom2.wad\"",
                   .patches = {"\"/maps/b.deh\""},
                   .pwads = {"\"/maps/b1.wad\""}};
const Settings kC {.params = "-nomonsters",
                   .exe = "\"/games/c/port\"",
                   .iwad = "\"/games/c/tnt.wad\"",
                   .patches = {},
                   .pwads = {"\"/maps/c1.wad\""}};

using Snapshot = std::map<std::string, std::string>;

class ProjectsTest : public FormTest {
protected:
    // Writes launch.ini and the project files, then runs start-up as the program does.
    void startWith(const std::vector<Project>& projects, int selected)
    {
        std::vector<std::string> names;
        std::vector<std::string> files;
        for (const auto& p : projects) {
            names.push_back(p.name);
            files.push_back(p.file);
            if (p.settings)
                writeBytes(dir->file(p.file), fileOf(*p.settings, "2026-01-01 09:00:00"));
        }
        writeBytes(dir->file("launch.ini"), registryOf(selected, names, files));
        form->Form_Load();
        // From here on every save carries a new date, so any file rewritten shows in a snapshot.
        services.now = "2026-12-22 11:11:11";
    }

    void startWithABC(int selected)
    {
        startWith({{"A", "a.cfg", kA}, {"B", "b.cfg", kB}, {"C", "c.cfg", kC}}, selected);
    }

    Snapshot snapshot() const
    {
        Snapshot files;
        for (const auto& entry : std::filesystem::directory_iterator(dir->path()))
            if (entry.is_regular_file())
                files[entry.path().filename().string()] = readBytes(entry.path().string());
        return files;
    }

    // The files created or changed since the snapshot.
    std::set<std::string> writtenSince(const Snapshot& before) const
    {
        std::set<std::string> written;
        for (const auto& [name, bytes] : snapshot()) {
            const auto it = before.find(name);
            if (it == before.end() || it->second != bytes)
                written.insert(name);
        }
        return written;
    }

    ::testing::AssertionResult windowShows(const Settings& s) const
    {
        Differences differences;
        differences.check("Text1", form->Text1.Text, s.params);
        differences.check("exePath", form->exePath.Text, s.exe);
        differences.check("IWAD", form->IWAD.Text, s.iwad);
        differences.check("the patch list", texts(form->wadlist[1]), s.patches);
        differences.check("the PWAD list", texts(form->wadlist[0]), s.pwads);
        return differences.result();
    }

    // The invariants every command keeps: parallel lists, the selection on the current project, the heading its name.
    ::testing::AssertionResult consistent() const
    {
        Differences differences;
        differences.check("the number of project file names", form->Combo2.ListCount(), form->Combo1.ListCount());
        differences.check("the selection, against CurrentProject", form->Combo1.ListIndex(), form->CurrentProject);
        // With no project current the heading asks for one.
        differences.check("the heading, against the selected name", form->Label2.Caption,
                          form->CurrentProject < 0 ? std::string(kChooseProjectHeading) : form->Combo1.Text());
        return differences.result();
    }

    // Edits the window showing the project and returns the settings it then holds.
    Settings edit(Settings shown, const std::string& params)
    {
        form->Text1.Text = params;
        form->wadlist[0].AddItem("\"/maps/unsaved.wad\"");
        shown.params = params;
        shown.pwads.push_back("\"/maps/unsaved.wad\"");
        return shown;
    }

    // Both lists, the current project and its name in the heading, the invariants included.
    ::testing::AssertionResult projectsAre(const std::vector<std::string>& expectedNames,
                                           const std::vector<std::string>& expectedFiles, int current) const
    {
        Differences differences;
        differences.check("the project names", names(), expectedNames);
        differences.check("the project file names", files(), expectedFiles);
        differences.check("CurrentProject", static_cast<int>(form->CurrentProject), current);
        differences.include(consistent());
        return differences.result();
    }

    std::vector<std::string> names() const { return form->Combo1.items(); }
    std::vector<std::string> files() const { return form->Combo2.items(); }

    TempDir games {"kw games "};
};

// Switching projects

// Catches a switch that loads before it saves (A's file gets B's settings), saves through the
// selection instead of CurrentProject, or writes the registry before the selection moved.
TEST_F(ProjectsTest, SwitchSavesTheProjectLeftThenLoadsTheOneChosen)
{
    startWithABC(0);
    const Settings editedA = edit(kA, "-edited A");
    const Snapshot before = snapshot();

    form->Combo1.setListIndex(1);

    EXPECT_EQ(readBytes(dir->file("a.cfg")), fileOf(editedA, services.now));
    EXPECT_EQ(readBytes(dir->file("launch.ini")), registryOf(1, {"A", "B", "C"}, {"a.cfg", "b.cfg", "c.cfg"}));
    EXPECT_EQ(writtenSince(before), (std::set<std::string> {"a.cfg", "launch.ini"}));
    EXPECT_EQ(form->CurrentProject, 1);
    EXPECT_EQ(form->Label2.Caption, "B");
    EXPECT_TRUE(windowShows(kB));
    EXPECT_TRUE(consistent());
    EXPECT_TRUE(services.messages.empty());
}

// Catches a switch with no current project that renames a project to the empty heading or saves
// the window into some project's file.
TEST_F(ProjectsTest, SwitchWithNoCurrentProjectRenamesAndSavesNothing)
{
    startWithABC(-1);
    ASSERT_EQ(form->CurrentProject, -1);
    ASSERT_EQ(form->Label2.Caption, kChooseProjectHeading);
    const Snapshot before = snapshot();

    form->Combo1.setListIndex(1);

    EXPECT_EQ(names(), (std::vector<std::string> {"A", "B", "C"}));
    EXPECT_EQ(writtenSince(before), (std::set<std::string> {"launch.ini"}));
    EXPECT_EQ(form->Label2.Caption, "B");
    EXPECT_TRUE(windowShows(kB));
    EXPECT_TRUE(consistent());
}

// Catches a switch that saves or loads while start-up is still filling the lists.
TEST_F(ProjectsTest, SwitchDoesNothingWhileLoading)
{
    startWithABC(0);
    const Snapshot before = snapshot();
    form->Loading = true;
    form->Combo1.setListIndex(2);
    EXPECT_TRUE(writtenSince(before).empty());
    EXPECT_EQ(form->CurrentProject, 0);
    EXPECT_EQ(form->Label2.Caption, "A");
    EXPECT_TRUE(windowShows(kA));
}

// Rename

// Catches a rename that checks its answer, renames the file, writes anything, or leaves the heading
// behind; and a Cancel (or Escape, or the close box) taken for an empty name.
TEST_F(ProjectsTest, RenameTakesTheConfirmedAnswerAsItIsAndACancelRenamesNothing)
{
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"Quake-ish port", "Quake-ish port"}, {"", ""}, {std::nullopt, "B"}};
    for (const auto& [answer, name] : cases) {
        SCOPED_TRACE(answer ? "answer '" + *answer + "'" : "cancelled");
        freshRun();
        startWithABC(1);
        const Snapshot before = snapshot();
        services.inputAnswers = {answer};

        form->Command9_Click();

        ASSERT_EQ(services.inputs.size(), 1u);
        EXPECT_EQ(services.inputs[0].prompt, "Please enter the new name for the project.");
        EXPECT_EQ(services.inputs[0].title, "ZDoom Wadbrook");
        EXPECT_EQ(names(), (std::vector<std::string> {"A", name, "C"}));
        EXPECT_EQ(files(), (std::vector<std::string> {"a.cfg", "b.cfg", "c.cfg"}));
        EXPECT_EQ(form->Label2.Caption, name);
        EXPECT_TRUE(writtenSince(before).empty());
        EXPECT_TRUE(consistent());

        // The new name reaches the registry with its next rewrite, and the switch keeps it.
        form->Combo1.setListIndex(0);
        EXPECT_EQ(readBytes(dir->file("launch.ini")), registryOf(0, {"A", name, "C"}, {"a.cfg", "b.cfg", "c.cfg"}));
    }
}

// Catches Rename or Delete acting on an index of -1 (a crash, an input box, a removed project).
TEST_F(ProjectsTest, RenameAndDeleteWithNothingSelectedDoNothing)
{
    startWithABC(-1);
    const Snapshot before = snapshot();
    form->Command9_Click();
    form->Command11_Click();
    EXPECT_TRUE(services.inputs.empty());
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(names(), (std::vector<std::string> {"A", "B", "C"}));
    EXPECT_EQ(files(), (std::vector<std::string> {"a.cfg", "b.cfg", "c.cfg"}));
    EXPECT_EQ(form->CurrentProject, -1);
    EXPECT_TRUE(writtenSince(before).empty());
}

// Delete

// Catches Delete removing the wrong entry, removing before the switch saved the project, deleting
// its file, or leaving the deleted project's settings in the window for the first project.
TEST_F(ProjectsTest, DeleteOfAMiddleProjectMakesTheFirstCurrent)
{
    startWithABC(1);
    const Settings editedB = edit(kB, "-edited B");
    const std::string c = readBytes(dir->file("c.cfg"));

    form->Command11_Click();

    EXPECT_TRUE(projectsAre({"A", "C"}, {"a.cfg", "c.cfg"}, 0));
    EXPECT_EQ(form->Label2.Caption, "A");
    EXPECT_TRUE(windowShows(kA));
    EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(editedB, services.now));
    // Until the next rewrite the registry still lists the deleted project.
    EXPECT_EQ(readBytes(dir->file("launch.ini")), registryOf(0, {"A", "B", "C"}, {"a.cfg", "b.cfg", "c.cfg"}));

    form->Form_Unload();
    EXPECT_EQ(readBytes(dir->file("a.cfg")), fileOf(kA, services.now));
    EXPECT_EQ(readBytes(dir->file("c.cfg")), c);
    EXPECT_EQ(readBytes(dir->file("launch.ini")), registryOf(0, {"A", "C"}, {"a.cfg", "c.cfg"}));
    EXPECT_TRUE(services.messages.empty());
}

// Catches deleting the first project leaving its settings and name in the window under the project
// that moved up, so the next save writes them over that project's file.
TEST_F(ProjectsTest, DeleteOfTheFirstProjectLoadsTheOneThatMovesUpWithoutSavingOverIt)
{
    for (const bool movedUpHasFile : {true, false}) {
        SCOPED_TRACE(movedUpHasFile ? "B has a file" : "B has no file yet");
        freshRun();
        startWith(
            {{"A", "a.cfg", kA}, {"B", "b.cfg", movedUpHasFile ? std::optional(kB) : std::nullopt}, {"C", "c.cfg", kC}},
            0);
        const Settings editedA = edit(kA, "-edited A");

        form->Command11_Click();

        EXPECT_TRUE(projectsAre({"B", "C"}, {"b.cfg", "c.cfg"}, 0));
        EXPECT_EQ(form->Label2.Caption, "B");
        EXPECT_TRUE(windowShows(movedUpHasFile ? kB : Settings {}));
        EXPECT_EQ(readBytes(dir->file("a.cfg")), fileOf(editedA, services.now));
        EXPECT_EQ(fileExists(dir->file("b.cfg")), movedUpHasFile);

        form->Form_Unload();
        EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(movedUpHasFile ? kB : Settings {}, services.now));
        EXPECT_EQ(readBytes(dir->file("a.cfg")), fileOf(editedA, services.now));
        EXPECT_EQ(readBytes(dir->file("launch.ini")), registryOf(0, {"B", "C"}, {"b.cfg", "c.cfg"}));
    }
}

// Catches Delete emptying the project list, which no command can work with.
TEST_F(ProjectsTest, DeleteRefusesToRemoveTheOnlyProject)
{
    startWith({{"A", "a.cfg", kA}}, 0);
    const Snapshot before = snapshot();
    form->Command11_Click();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, "You can't delete the only project.");
    EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
    EXPECT_EQ(names(), (std::vector<std::string> {"A"}));
    EXPECT_EQ(form->CurrentProject, 0);
    EXPECT_TRUE(writtenSince(before).empty());
    EXPECT_TRUE(windowShows(kA));
}

// New: the outcomes

enum class Ends { Failing, ByDelete, Completed };

struct NewCase {
    const char* name;
    std::vector<std::optional<std::string>> inputs = {"New"}; // nullopt cancels the name box
    // Dialog answers in order: the wizard's file dialog, then the pickers. A name without '/' is
    // taken from the games folder; nullopt cancels.
    std::vector<std::optional<std::string>> dialogs = {};
    std::vector<int> answers = {};
    Settings previous = kB; // the project current when New starts, B
    Ends ends = Ends::Failing;
    std::set<std::string> written = {};
    bool fullList = false;
};

void PrintTo(const NewCase& c, std::ostream* os)
{
    *os << c.name;
}

class NewOutcomes : public ProjectsTest, public ::testing::WithParamInterface<NewCase> {};

const Settings kNoExe {
    .params = "-fast", .exe = "", .iwad = "\"/games/b/doom2.wad\"", .patches = {"\"/maps/b.deh\""}, .pwads = {}};
const Settings kNoIwad {
    .params = "-fast", .exe = "\"/games/b/port\"", .iwad = "", .patches = {}, .pwads = {"\"/maps/b1.wad\""}};

// Catches a failure that leaves a stray name or file name behind or writes a file, a Delete that
// removes the wrong project, and a completed New that is not selected or saves the new project early.
TEST_P(NewOutcomes, ListsCurrentProjectAndFilesWritten)
{
    const NewCase& c = GetParam();
    startWith({{"A", "a.cfg", kA}, {"B", "b.cfg", c.previous}}, 1);
    if (c.fullList) {
        for (int i = 2; i < kMaxListEntries; ++i) {
            form->Combo1.AddItem("P" + std::to_string(i));
            form->Combo2.AddItem("p" + std::to_string(i) + ".cfg");
        }
    }
    const auto namesBefore = names();
    const auto filesBefore = files();
    services.inputAnswers.assign(c.inputs.begin(), c.inputs.end());
    for (const auto& answer : c.dialogs)
        services.fileAnswers.push_back(answer && answer->find('/') == std::string::npos ? games.file(*answer) : answer);
    services.messageAnswers.assign(c.answers.begin(), c.answers.end());
    const Snapshot before = snapshot();

    form->Command8_Click();

    EXPECT_TRUE(services.fileAnswers.empty()) << "dialogs left unshown";
    EXPECT_TRUE(services.messageAnswers.empty()) << "questions left unasked";
    EXPECT_EQ(writtenSince(before), c.written);
    auto namesAfter = namesBefore;
    auto filesAfter = filesBefore;
    namesAfter.push_back("New");
    filesAfter.push_back("new.cfg");
    switch (c.ends) {
    case Ends::Failing:
        EXPECT_TRUE(projectsAre(namesBefore, filesBefore, 1));
        EXPECT_EQ(form->Label2.Caption, "B");
        EXPECT_TRUE(windowShows(c.previous));
        break;
    case Ends::ByDelete:
        EXPECT_TRUE(projectsAre(namesBefore, filesBefore, 0));
        EXPECT_EQ(form->Label2.Caption, "A");
        EXPECT_TRUE(windowShows(kA));
        EXPECT_EQ(readBytes(dir->file("launch.ini")), registryOf(0, namesAfter, filesAfter));
        EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(c.previous, services.now));
        break;
    case Ends::Completed:
        EXPECT_TRUE(projectsAre(namesAfter, filesAfter, 2));
        EXPECT_EQ(form->Label2.Caption, "New");
        EXPECT_TRUE(form->wadlist[0].entries().empty());
        EXPECT_TRUE(form->wadlist[1].entries().empty());
        EXPECT_EQ(form->Text1.Text, c.previous.params);
        EXPECT_EQ(readBytes(dir->file("launch.ini")), registryOf(2, namesAfter, filesAfter));
        EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(c.previous, services.now));
        break;
    }
    EXPECT_EQ(services.messages.size(), c.answers.size());
}

const std::set<std::string> kSwitchedInAndOut {"launch.ini", "b.cfg", "new.cfg"};
const std::set<std::string> kSwitchedIn {"launch.ini", "b.cfg"};

INSTANTIATE_TEST_SUITE_P(
    NewProjectWizard, NewOutcomes,
    ::testing::Values(NewCase {.name = "NameEmpty", .inputs = {""}},
                      NewCase {.name = "NameCancelled", .inputs = {std::nullopt}},
                      NewCase {.name = "FileDialogCancelled", .dialogs = {std::nullopt}},
                      NewCase {.name = "EmptyFileTitle", .dialogs = {"/"}},
                      NewCase {.name = "UsedFileNameAnsweredNo", .dialogs = {"a.cfg"}, .answers = {vbNo}},
                      NewCase {
                          .name = "UsedFileNameYesThenCancelled", .dialogs = {"b", std::nullopt}, .answers = {vbYes}},
                      NewCase {.name = "ProjectListFull", .fullList = true},
                      NewCase {.name = "NoExecutableAtStep7",
                               .dialogs = {"new", std::nullopt},
                               .previous = kNoExe,
                               .ends = Ends::ByDelete,
                               .written = kSwitchedInAndOut},
                      NewCase {.name = "NoIwadAtStep9",
                               .dialogs = {"new.cfg", "port", std::nullopt},
                               .previous = kNoIwad,
                               .ends = Ends::ByDelete,
                               .written = kSwitchedInAndOut},
                      NewCase {.name = "BothPicked",
                               .dialogs = {"new.cfg", "port", "doom2.wad"},
                               .ends = Ends::Completed,
                               .written = kSwitchedIn},
                      NewCase {.name = "BothPickersCancelledKeepWhatWasTakenOver",
                               .dialogs = {"new.cfg", std::nullopt, std::nullopt},
                               .ends = Ends::Completed,
                               .written = kSwitchedIn}),
    [](const ::testing::TestParamInfo<NewCase>& info) { return std::string(info.param.name); });

// New: the wizard's file dialog and the file name

// Catches a wrong filter, title, flags or initial directory, a cleared file name, an initial
// directory left set afterwards, or pickers that are not run directly with the dialog as New left it.
TEST_F(ProjectsTest, NewSetsTheDialogAndResetsItsInitialDirectory)
{
    startWithABC(1);
    form->loader.FileName = "/left/by/last.wad";
    services.inputAnswers = {"New"};
    services.fileAnswers = {games.file("new.cfg"), games.file("port"), games.file("doom2.wad")};

    form->Command8_Click();

    ASSERT_EQ(services.inputs.size(), 1u);
    EXPECT_EQ(services.inputs[0].prompt, "What is the name of the new Project?");
    EXPECT_EQ(services.inputs[0].title, "New Project Wizard");
    ASSERT_EQ(services.dialogs.size(), 3u);
    const DialogShown& wizard = services.dialogs[0];
    EXPECT_FALSE(wizard.save);
    EXPECT_EQ(wizard.filter, "KW congifuration files|*.cfg");
    EXPECT_EQ(wizard.title, "New Project Wizard");
    EXPECT_EQ(wizard.initDir, dir->path());
    EXPECT_EQ(wizard.flags, cdlHideReadOnly | cdlNoChangeDir | cdlShowHelp);
    EXPECT_EQ(wizard.fileName, "/left/by/last.wad");
    // The pickers run after the reset: the executable picker offers the project file just chosen,
    // which lies in the program directory.
    EXPECT_EQ(services.dialogs[1].title, "Choose the ZDoom EXE or Batch");
    EXPECT_EQ(services.dialogs[1].fileName, dir->file("new.cfg"));
    EXPECT_EQ(services.dialogs[1].initDir, "");
    EXPECT_EQ(services.dialogs[2].title, "Set the IWAD for the game");
    EXPECT_EQ(services.dialogs[2].initDir, "");
    EXPECT_EQ(form->exePath.Text, "\"" + games.file("port") + "\"");
    EXPECT_EQ(form->IWAD.Text, "\"" + games.file("doom2.wad") + "\"");

    // Cancelled, the dialog's initial directory is reset too.
    services.inputAnswers = {"Other"};
    services.fileAnswers = {std::nullopt};
    form->Command8_Click();
    EXPECT_EQ(form->loader.InitDir, "");
    EXPECT_EQ(names(), (std::vector<std::string> {"A", "B", "C", "New"}));
}

// Catches New's executable picker offering the project file's bare name without its extension (in
// a folder holding a program of that name, Return picked that program), and taking an IWAD chosen
// there as the port, which failed only at Play: the offer names the project file in the program
// directory, the IWAD is refused with its message, and the dialog opens again for the port.
TEST_F(ProjectsTest, NewOffersItsProjectFileToThePickerAndRefusesAnIwadAsThePort)
{
    startWithABC(1);
    writeBytes(games.file("freedoom2.wad"), "IWAD");
    writeBytes(games.file("port"), "#!/bin/sh\n");
    ::chmod(games.file("port").c_str(), 0755);
    services.inputAnswers = {"New"};
    services.fileAnswers = {games.file("freedoom2"), games.file("freedoom2.wad"), games.file("port"),
                            games.file("freedoom2.wad")};

    form->Command8_Click();

    ASSERT_EQ(services.dialogs.size(), 4u);
    EXPECT_EQ(services.dialogs[1].title, "Choose the ZDoom EXE or Batch");
    EXPECT_EQ(services.dialogs[1].offered, dir->file("freedoom2.cfg"));
    EXPECT_EQ(services.dialogs[1].folder, dir->path());
    ASSERT_EQ(services.messages.size(), 1u) << promptsOf(services.messages);
    EXPECT_EQ(services.messages[0].prompt.substr(0, services.messages[0].prompt.find("\ris no program")),
              "The file\r" + games.file("freedoom2.wad"));
    EXPECT_EQ(services.dialogs[2].title, "Choose the ZDoom EXE or Batch");
    EXPECT_EQ(services.dialogs[2].offered, games.file("freedoom2.wad"));
    EXPECT_EQ(services.dialogs[3].title, "Set the IWAD for the game");
    EXPECT_EQ(names(), (std::vector<std::string> {"A", "B", "C", "New"}));
    EXPECT_EQ(files(), (std::vector<std::string> {"a.cfg", "b.cfg", "c.cfg", "freedoom2.cfg"}));
    EXPECT_EQ(form->exePath.Text, storedPath(games.file("port")));
    EXPECT_EQ(form->IWAD.Text, storedPath(games.file("freedoom2.wad")));
}

struct FileNameCase {
    const char* title;
    const char* stored;
};

void PrintTo(const FileNameCase& c, std::ostream* os)
{
    *os << c.title;
}

class NewFileNames : public ProjectsTest, public ::testing::WithParamInterface<FileNameCase> {};

// Catches ".cfg" added to a name with a dot, not added to one without, a case-blind duplicate
// check, or the browsed folder kept in the file name.
TEST_P(NewFileNames, StoresTheTitleInTheProgramDirectory)
{
    startWith({{"ZDoom/Ultimate Doom", "doom.cfg", kA}, {"B", "b.cfg", kB}}, 1);
    services.inputAnswers = {"New"};
    services.fileAnswers = {games.file(GetParam().title), std::nullopt, std::nullopt};

    form->Command8_Click();

    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(files(), (std::vector<std::string> {"doom.cfg", "b.cfg", GetParam().stored}));
    form->Form_Unload();
    Settings saved = kB;
    saved.patches.clear();
    saved.pwads.clear();
    EXPECT_EQ(readBytes(dir->file(GetParam().stored)), fileOf(saved, services.now));
    EXPECT_EQ(readBytes(dir->file("doom.cfg")), fileOf(kA, "2026-01-01 09:00:00"));
}

INSTANTIATE_TEST_SUITE_P(NewProjectWizard, NewFileNames,
                         ::testing::Values(FileNameCase {"mywads", "mywads.cfg"}, FileNameCase {"my.wads", "my.wads"},
                                           FileNameCase {"mywads.", "mywads."}, FileNameCase {"Doom.cfg", "Doom.cfg"}),
                         [](const ::testing::TestParamInfo<FileNameCase>& info) { return caseName(info.param.title); });

// Catches a duplicate question with the wrong text, join, style or title, a Yes that keeps the
// rejected file name or asks for a new project name, and a loop that skips step 3a.
TEST_F(ProjectsTest, NewAsksAgainWhileTheFileNameIsUsed)
{
    startWithABC(0);
    services.inputAnswers = {"New"};
    services.fileAnswers = {games.file("b"), games.file("c.cfg"), games.file("new.cfg"), std::nullopt, std::nullopt};
    services.messageAnswers = {vbYes, vbYes};
    std::vector<std::pair<size_t, size_t>> listsAtDialog;
    services.onDialog = [&](const DialogShown&) {
        listsAtDialog.emplace_back(form->Combo1.items().size(), form->Combo2.items().size());
    };
    form->Command8_Click();

    ASSERT_EQ(services.messages.size(), 2u);
    for (const auto& question : services.messages) {
        EXPECT_EQ(question.prompt, "You've already used that config name.\r\nDid you mean another?");
        EXPECT_EQ(question.style, vbYesNo);
        EXPECT_EQ(question.title, "Kestrune Wadbrook");
    }
    EXPECT_EQ(services.inputs.size(), 1u);
    ASSERT_GE(services.dialogs.size(), 3u);
    EXPECT_EQ(services.dialogs[1].fileName, games.file("b"));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(services.dialogs[i].title, "New Project Wizard");
        EXPECT_EQ(services.dialogs[i].initDir, dir->path());
        EXPECT_EQ(listsAtDialog[i], std::make_pair(size_t {4}, size_t {3}));
    }
    EXPECT_EQ(names(), (std::vector<std::string> {"A", "B", "C", "New"}));
    EXPECT_EQ(files(), (std::vector<std::string> {"a.cfg", "b.cfg", "c.cfg", "new.cfg"}));
    EXPECT_TRUE(consistent());
}

// Catches New ignoring an unused file of the chosen name, keeping its lists in the window, or
// saving over the lists it emptied without a copy of the file as it was (and making a copy of a
// file whose lists were empty anyway).
TEST_F(ProjectsTest, NewReusesAFileNoProjectUses)
{
    const Settings withLists {"-skill 4",
                              "\"/games/old/port\"",
                              "\"/games/old/plutonia.wad\"",
                              {"\"/maps/old.deh\""},
                              {"\"/maps/old1.wad\"", "\"/maps/old2.wad\"", "\"/maps/old3.wad\""}};
    const Settings withoutLists {"-skill 4", "\"/games/old/port\"", "\"/games/old/plutonia.wad\"", {}, {}};
    for (const Settings& leftover : {withLists, withoutLists}) {
        const bool hasLists = !leftover.pwads.empty();
        SCOPED_TRACE(hasLists ? "three PWADs and a patch" : "empty lists");
        freshRun();
        startWithABC(0);
        const std::string old = fileOf(leftover, "2020-01-01 00:00:00");
        writeBytes(dir->file("old.cfg"), old);
        services.inputAnswers = {"Old"};
        services.fileAnswers = {dir->file("old.cfg"), std::nullopt, std::nullopt};

        form->Command8_Click();

        EXPECT_EQ(files(), (std::vector<std::string> {"a.cfg", "b.cfg", "c.cfg", "old.cfg"}));
        Settings shown = leftover;
        shown.patches.clear();
        shown.pwads.clear();
        EXPECT_TRUE(windowShows(shown));
        EXPECT_TRUE(consistent());
        EXPECT_EQ(form->wadlist[0].ToolTipText, "No files selected");
        form->Form_Unload();
        EXPECT_EQ(readBytes(dir->file("old.cfg")), fileOf(shown, services.now));
        EXPECT_EQ(fileExists(dir->file("old.cfg.bak")), hasLists);
        if (hasLists) {
            EXPECT_EQ(readBytes(dir->file("old.cfg.bak")), old);
            // One copy only: the next save point keeps nothing more.
            form->Form_Unload();
            EXPECT_EQ(readBytes(dir->file("old.cfg.bak")), old);
        }
        EXPECT_TRUE(services.messages.empty());
    }
}

constexpr const char* kOwnFileRefusal = "That name belongs to the launcher's own files.\r\nPlease choose another.";
constexpr const char* kLineBreakRefusal =
    "That name holds a line break, which the project list can't keep.\r\nPlease choose another.";

struct NewTitleCase {
    const char* title;
    // The message that refuses the title and asks again; none where New takes it.
    const char* refusal = nullptr;
    // Made as a link to this file before New runs: symbolic, or another name of its inode.
    const char* linkTo = nullptr;
    bool hardLink = false;
};

void PrintTo(const NewTitleCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.title));
}

class NewFileTitles : public ProjectsTest, public ::testing::WithParamInterface<NewTitleCase> {};

// Catches New taking the registry, the response file in any letter case or the program itself (by
// its name, or through a symbolic link) as a project file (the file then overwritten, replaced by
// Play or deleted on closing), or a title holding a line break (the project list keeps each file
// name on a line, so every later project would move up one line at the next start); a refusal with
// the wrong text or style, a refusal that leaves a file name behind or ends New, and one that writes
// anything; and another name of the program's inode refused, or written into when the new project
// is saved.
TEST_P(NewFileTitles, RefusesTitlesItCantKeepAndOffersTheDialogAgain)
{
    const NewTitleCase& c = GetParam();
    services.executableName = "kestrune-wadbrook.bin";
    startWithABC(1);
    writeBytes(dir->file("whatever.rsp"), "-iwad \"/games/b/doom2.wad\"\r\n");
    writeBytes(dir->file("kestrune-wadbrook.bin"), "the program\n");
    if (c.linkTo != nullptr && c.hardLink)
        std::filesystem::create_hard_link(dir->file(c.linkTo), dir->file(c.title));
    else if (c.linkTo != nullptr)
        std::filesystem::create_symlink(c.linkTo, dir->file(c.title));
    const Snapshot before = snapshot();
    services.inputAnswers = {"New"};
    services.fileAnswers = {dir->file(c.title), std::nullopt};
    if (c.refusal == nullptr)
        services.fileAnswers.push_back(std::nullopt); // the IWAD picker
    std::vector<size_t> fileNamesAtDialog;
    services.onDialog = [&](const DialogShown&) { fileNamesAtDialog.push_back(form->Combo2.items().size()); };

    form->Command8_Click();

    EXPECT_TRUE(services.fileAnswers.empty()) << "dialogs left unshown";
    if (c.refusal != nullptr) {
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].prompt, c.refusal);
        EXPECT_EQ(services.messages[0].style, vbOKOnly);
        EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
        ASSERT_EQ(services.dialogs.size(), 2u);
        EXPECT_EQ(services.dialogs[1].title, "New Project Wizard");
        EXPECT_EQ(services.dialogs[1].initDir, dir->path());
        EXPECT_EQ(fileNamesAtDialog, (std::vector<size_t> {3, 3}));
        EXPECT_TRUE(projectsAre({"A", "B", "C"}, {"a.cfg", "b.cfg", "c.cfg"}, 1));
        EXPECT_EQ(snapshot(), before);
    } else {
        // The program's bytes are no project: the new project's load says so.
        EXPECT_EQ(promptsOf(services.messages),
                  c.hardLink ? "\"I had a problem loading the config file you specified.\"" : "none");
        EXPECT_TRUE(projectsAre({"A", "B", "C", "New"}, {"a.cfg", "b.cfg", "c.cfg", c.title}, 3));
        form->Form_Unload();
        EXPECT_EQ(readBytes(dir->file("kestrune-wadbrook.bin")), "the program\n");
    }
}

INSTANTIATE_TEST_SUITE_P(NewProjectWizard, NewFileTitles,
                         ::testing::Values(NewTitleCase {"launch.ini", kOwnFileRefusal},
                                           NewTitleCase {"whatever.rsp", kOwnFileRefusal},
                                           NewTitleCase {"WHATEVER.RSP", kOwnFileRefusal},
                                           NewTitleCase {"Whatever.Rsp", kOwnFileRefusal},
                                           NewTitleCase {"kestrune-wadbrook.bin", kOwnFileRefusal},
                                           NewTitleCase {"list.cfg", kOwnFileRefusal, "launch.ini"},
                                           NewTitleCase {"two\nlines.cfg", kLineBreakRefusal},
                                           NewTitleCase {"two\rlines.cfg", kLineBreakRefusal},
                                           NewTitleCase {"two\r\nlines.cfg", kLineBreakRefusal},
                                           NewTitleCase {"program.cfg", nullptr, "kestrune-wadbrook.bin", true},
                                           NewTitleCase {"mine.cfg"}, NewTitleCase {"linked.cfg", nullptr, "b.cfg"}),
                         [](const ::testing::TestParamInfo<NewTitleCase>& info) {
                             std::string spelled;
                             for (const char ch : std::string(info.param.title))
                                 spelled += ch == '\r' ? "CR" : ch == '\n' ? "LF" : std::string(1, ch);
                             return caseName(spelled);
                         });

// Catches a New from an empty project list that keeps a project without an executable because
// Delete refuses to remove the only one.
TEST_F(ProjectsTest, NewFromAnEmptyListWithoutExecutableLeavesItEmpty)
{
    startWith({}, -1);
    services.inputAnswers = {"New"};
    services.fileAnswers = {games.file("new.cfg"), std::nullopt};

    form->Command8_Click();

    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(form->CurrentProject, -1);
    EXPECT_EQ(form->Combo1.ListIndex(), -1);
    EXPECT_TRUE(services.messages.empty());
}

// A switch, Delete or New that could not save the project shown

// A small tmpfs over the program directory, filled to the last byte until free() is called.
class FullDisk {
public:
    explicit FullDisk(const std::string& folder) : folder_(folder)
    {
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~FullDisk()
    {
        if (mounted_)
            ::umount(folder_.c_str());
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool mounted() const { return mounted_; }
    void fill()
    {
        const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    void free() { ::unlink((folder_ + "/filler").c_str()); }

private:
    std::string folder_;
    bool mounted_ = false;
};

// Catches a switch that goes ahead after the project it leaves could not be saved (the other
// project loaded over the edits, which are then lost), a Delete that removes such a project, and
// New going on to its pickers; each stays on the project with the edit, and once there is room the
// next save point writes it.
TEST_F(ProjectsTest, ASwitchOnAFullDiskStaysOnTheProjectWithTheEdit)
{
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"choosing another project", [this] { form->Combo1.setListIndex(2); }},
        {"Delete", [this] { form->Command11_Click(); }},
        {"New",
         [this] {
             services.inputAnswers = {"N"};
             services.fileAnswers = {games.file("n.cfg")};
             form->Command8_Click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        FullDisk disk(dir->path());
        if (!disk.mounted())
            GTEST_SKIP() << "this machine does not let the test mount a small tmpfs";
        startWithABC(1);
        const Settings editedB = edit(kB, "-fast -fast");
        const std::string registry = readBytes(dir->file("launch.ini"));
        disk.fill();

        c.act();

        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].style, vbCritical);
        EXPECT_NE(services.messages[0].prompt.find(dir->file("b.cfg")), std::string::npos);
        EXPECT_EQ(services.dialogs.size(), c.name == std::string("New") ? 1u : 0u) << "New went on to its pickers";
        EXPECT_TRUE(projectsAre({"A", "B", "C"}, {"a.cfg", "b.cfg", "c.cfg"}, 1));
        EXPECT_EQ(form->Label2.Caption, "B");
        EXPECT_TRUE(windowShows(editedB));
        EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(kB, "2026-01-01 09:00:00"));
        EXPECT_EQ(readBytes(dir->file("launch.ini")), registry);

        disk.free();
        services.messages.clear();
        form->Combo1.setListIndex(0);
        EXPECT_TRUE(services.messages.empty());
        EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(editedB, services.now));
        EXPECT_EQ(form->CurrentProject, 0);
        EXPECT_TRUE(windowShows(kA));
    }
}

// Catches the same loss in a folder the user may not write (root would write it anyway): the
// window stays on the edited project until the folder can be written again.
TEST_F(ProjectsTest, ASwitchInAnUnwritableFolderStaysUntilTheFolderCanBeWritten)
{
    startWithABC(1);
    for (const auto& entry : std::filesystem::directory_iterator(dir->path()))
        ::chown(entry.path().c_str(), 65534, 65534);
    ::chown(dir->path().c_str(), 65534, 65534);
    const Settings editedB = edit(kB, "-fast -fast");
    const ScenarioResult result = runWithoutPrivileges([&]() -> std::string {
        ::chmod(dir->path().c_str(), 0555);
        form->Combo1.setListIndex(0);
        if (services.messages.size() != 1)
            return "the locked switch showed, instead of one message: " + promptsOf(services.messages);
        if (form->CurrentProject != 1 || form->Combo1.ListIndex() != 1 || form->Text1.Text != editedB.params ||
            form->wadlist[0].ListCount() != 2)
            return "the locked switch left the edited project: now on " + std::to_string(form->CurrentProject) +
                   " with the parameters " + form->Text1.Text;
        ::chmod(dir->path().c_str(), 0755);
        form->Combo1.setListIndex(0);
        if (services.messages.size() != 1)
            return "the switch once the folder was writable showed: " + promptsOf(services.messages);
        if (form->CurrentProject != 0)
            return "the switch once the folder was writable stayed on " + std::to_string(form->CurrentProject);
        return {};
    });
    ::chmod(dir->path().c_str(), 0755);
    ASSERT_TRUE(result.ran) << "could not drop privileges";
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(editedB, services.now));
}

// Catches a choice of the project already shown that is taken as no choice: it runs the whole
// switch, saving the project and then loading it again from its file (which drops the selection).
TEST_F(ProjectsTest, ChoosingTheCurrentProjectAgainSavesItThenLoadsItAgain)
{
    startWithABC(1);
    const Settings editedB = edit(kB, "-edited B");
    form->wadlist[0].setSelected(0, true);
    const Snapshot before = snapshot();

    form->Combo1.setListIndex(1);

    EXPECT_EQ(writtenSince(before), (std::set<std::string> {"b.cfg"}));
    EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(editedB, services.now));
    EXPECT_EQ(form->CurrentProject, 1);
    EXPECT_TRUE(windowShows(editedB));
    EXPECT_FALSE(form->wadlist[0].Selected(0)) << "the project was not loaded again";
    EXPECT_TRUE(consistent());
}

// New: failures inside its switches

// Catches a registry that can't be written breaking New's lists apart or leaving CurrentProject
// past the end; the project the switch leaves is still saved.
TEST_F(ProjectsTest, NewWithAnUnwritableRegistryKeepsTheListsParallel)
{
    for (const bool keepIt : {true, false}) {
        SCOPED_TRACE(keepIt ? "completed" : "removed at step 7");
        freshRun();
        startWith({{"A", "a.cfg", kA}, {"B", "b.cfg", keepIt ? kB : kNoExe}}, 1);
        // A folder in the registry's place: renaming over it fails, also for root.
        std::filesystem::remove(dir->file("launch.ini"));
        std::filesystem::create_directory(dir->file("launch.ini"));
        services.inputAnswers = {"New"};
        services.fileAnswers = {games.file("new.cfg"), std::nullopt, std::nullopt};

        form->Command8_Click();

        ASSERT_FALSE(services.messages.empty());
        EXPECT_EQ(services.messages[0].style, vbCritical);
        EXPECT_NE(services.messages[0].prompt.find("launch.ini"), std::string::npos);
        EXPECT_TRUE(consistent());
        EXPECT_EQ(names(),
                  keepIt ? (std::vector<std::string> {"A", "B", "New"}) : (std::vector<std::string> {"A", "B"}));
        EXPECT_EQ(form->CurrentProject, keepIt ? 2 : 0);
        EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(keepIt ? kB : kNoExe, services.now));
    }
}

// Services whose critical messages fail once, standing for any failure raised inside a switch.
class FailingServices : public ScriptedServices {
public:
    int MsgBox(const std::string& prompt, int style, const std::string& title) override
    {
        const int answer = ScriptedServices::MsgBox(prompt, style, title);
        if (style == vbCritical && failures > 0) {
            --failures;
            throw VbError(errPermissionDenied, "Injected failure");
        }
        return answer;
    }
    int failures = 0;
};

// Catches a selection moved from code raising the switch, and a refused index leaving the project
// list without its switch for the rest of the session.
TEST(ComboBoxSelection, WithoutClickRaisesNothingAndARefusedIndexKeepsTheSwitch)
{
    ComboBox combo;
    combo.AddItem("A");
    combo.AddItem("B");
    int clicks = 0;
    combo.Click = [&clicks] { ++clicks; };

    combo.selectWithoutClick(1);
    EXPECT_EQ(combo.ListIndex(), 1);
    EXPECT_EQ(clicks, 0);
    try {
        combo.selectWithoutClick(2);
        ADD_FAILURE() << "an index past the end was taken";
    } catch (const VbError& error) {
        EXPECT_EQ(error.number(), errInvalidProperty);
    }
    EXPECT_EQ(combo.ListIndex(), 1);

    combo.setListIndex(0);
    EXPECT_EQ(clicks, 1);
}

// Catches New's handler removing only the name after its switch failed (a file name left over,
// lists out of step) or leaving CurrentProject on the removed project.
using NewFailingInsideItsSwitch = FormTestWith<FailingServices>;

TEST_F(NewFailingInsideItsSwitch, PutsBothListsAndTheCurrentProjectBack)
{
    struct Case {
        const char* name;
        bool damagedNewFile; // the switch fails in LoadProject, after CurrentProject moved
    };
    for (const Case c : {Case {"registry write", false}, Case {"loading the new file", true}}) {
        SCOPED_TRACE(c.name);
        freshRun();
        TempDir games;
        writeBytes(dir->file("launch.ini"), registryOf(1, {"A", "B"}, {"a.cfg", "b.cfg"}));
        writeBytes(dir->file("a.cfg"), fileOf(kA, "x"));
        writeBytes(dir->file("b.cfg"), fileOf(kB, "x"));
        form->Form_Load();
        if (c.damagedNewFile)
            writeBytes(dir->file("new.cfg"), crlf({"Version 9", "-oops", "\"/games/bad/port\""}));
        else {
            std::filesystem::remove(dir->file("launch.ini"));
            std::filesystem::create_directory(dir->file("launch.ini"));
        }
        services.failures = 1;
        services.inputAnswers = {"New"};
        services.fileAnswers = {games.file("new.cfg")};

        form->Command8_Click();

        EXPECT_EQ(form->Combo1.items(), (std::vector<std::string> {"A", "B"}));
        EXPECT_EQ(form->Combo2.items(), (std::vector<std::string> {"a.cfg", "b.cfg"}));
        EXPECT_EQ(form->CurrentProject, 1);
        EXPECT_EQ(form->Combo1.ListIndex(), 1);
        EXPECT_EQ(form->Label2.Caption, "B");
        EXPECT_EQ(form->Text1.Text, kB.params);
        EXPECT_EQ(form->exePath.Text, kB.exe);
    }
}

// Catches Rename taking an abandoned input box for a cancel (the project renamed to empty text)
// and New adding a project for it; neither writes a file, and Rename hands the end on to the window.
using InputBoxAbandonedAsTheSessionEnds = FormTest;

TEST_F(InputBoxAbandonedAsTheSessionEnds, RenameAndNewChangeNothing)
{
    for (const bool rename : {true, false}) {
        SCOPED_TRACE(rename ? "Rename" : "New");
        freshRun();
        const std::string registry = registryOf(1, {"A", "B"}, {"a.cfg", "b.cfg"});
        writeBytes(dir->file("launch.ini"), registry);
        writeBytes(dir->file("a.cfg"), fileOf(kA, "x"));
        writeBytes(dir->file("b.cfg"), fileOf(kB, "x"));
        form->Form_Load();
        services.sessionEnded = true;

        if (rename)
            EXPECT_THROW(form->Command9_Click(), SessionEnded);
        else
            EXPECT_NO_THROW(form->Command8_Click());

        EXPECT_EQ(services.inputs.size(), 1u);
        EXPECT_TRUE(services.dialogs.empty());
        EXPECT_EQ(form->Combo1.items(), (std::vector<std::string> {"A", "B"}));
        EXPECT_EQ(form->Combo2.items(), (std::vector<std::string> {"a.cfg", "b.cfg"}));
        EXPECT_EQ(form->CurrentProject, 1);
        EXPECT_EQ(form->Combo1.ListIndex(), 1);
        EXPECT_EQ(form->Label2.Caption, "B");
        EXPECT_EQ(readBytes(dir->file("launch.ini")), registry);
        EXPECT_EQ(readBytes(dir->file("b.cfg")), fileOf(kB, "x"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}), 3);
    }
}

} // namespace
} // namespace kw::test
