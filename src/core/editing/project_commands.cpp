// The project commands: the switch (the selection event of Combo1), New, Rename and Delete.
#include <filesystem>

#include "storage/own_files.h"
#include "storage/text_file.h"
#include "window/form1.h"

namespace kw {
namespace {

constexpr const char* kWizardTitle = "New Project Wizard";

void removeLast(ComboBox& combo, int16_t keep)
{
    while (combo.ListCount() > keep)
        combo.RemoveItem(combo.ListCount() - 1);
}

} // namespace

void Form1::Combo1_Click()
{
    switchRefused_ = false;
    if (Loading)
        return;
    // The heading shows the name of the project being left; with none current nothing is renamed.
    if (CurrentProject >= 0 && CurrentProject < Combo1.ListCount())
        Combo1.setList(CurrentProject, Label2.Caption);
    // The registry already records the new selection while the project being left is saved.
    if (!SaveSettings(ProjectSave::Always)) {
        switchRefused_ = true;
        // Its edits exist only in the window: it stays, and the next save point tries again. The
        // registry is told so quietly; the message has named whatever could not be written.
        Combo1.selectWithoutClick(CurrentProject >= 0 && CurrentProject < Combo1.ListCount() ? CurrentProject : -1);
        failureOf(isWriteFailure, [this] { writeRegistry(); });
        return;
    }
    CurrentProject = Combo1.ListIndex();
    LoadProject();
    Label2.Caption = currentHeading();
}

// New: ask the name, ask the file and check it (again until one can be used), switch to the new
// project, pick its executable and IWAD; any failure, and a dialog abandoned as the session ends,
// rolls back.
void Form1::Command8_Click()
{
    const BeforeNew before {Combo1.ListCount(), Combo2.ListCount(), CurrentProject, Combo1.ListIndex(), Label2.Caption};
    bool switched = false;
    try {
        askNewProjectName();
        while (!newProjectFileIsUsable(askNewProjectFile())) {
        }
        switched = true;
        switchToNewProject();
        pickNewProjectPrograms(before.projects);
    } catch (const SessionEnded&) {
        // Nothing the user did not confirm is added; New has nothing more to say.
        rollBackNewProject(before, switched);
    } catch (const VbError& error) {
        rollBackNewProject(before, switched);
        // A cancelled dialog, a full list or a file the system refused ends New quietly; any
        // other failure, once the lists are put back, goes on to the window's message.
        if (!isOneOf(error, {errCancel, errTooManyEntries}) && !isSystemFailure(error))
            throw;
    }
}

// The typed name is added to the project list; none given ends New.
void Form1::askNewProjectName()
{
    // A cancelled box and an empty name both end New.
    Combo1.AddItem(InputBox("What is the name of the new Project?", kWizardTitle).value_or(std::string()));
    if (Combo1.List(Combo1.ListCount() - 1).empty())
        throw VbError(errCancel, "No name was given.");
}

// The chosen file's name is added to the file list, with ".cfg" when it has no extension; its index
// is returned. A cancel or no name ends New.
int16_t Form1::askNewProjectFile()
{
    loader.Filter = "KW congifuration files|*.cfg";
    loader.DialogTitle = kWizardTitle;
    loader.InitDir = ProgramDirectory();
    loader.Flags = cdlHideReadOnly | cdlNoChangeDir | cdlShowHelp;
    // The file name is left as the dialog's last use left it.
    try {
        ShowOpen();
    } catch (...) {
        loader.InitDir.clear();
        throw;
    }
    loader.InitDir.clear();

    // Only the name is kept: the project file always lies in the program directory.
    Combo2.AddItem(loader.FileTitle);
    const auto file = static_cast<int16_t>(Combo2.ListCount() - 1);
    const std::string name = Combo2.List(file);
    if (name.empty()) {
        Combo2.RemoveItem(file);
        throw VbError(errCancel, "No file name was given.");
    }
    if (name.find('.') == std::string::npos)
        Combo2.setList(file, name + ".cfg");
    return file;
}

// True when the new file name can be used. One of the program's own files is refused and asked
// again; a name another project uses is asked again when the user says so, and otherwise ends New.
bool Form1::newProjectFileIsUsable(int16_t file)
{
    const std::string name = Combo2.List(file);
    if (!projectFileNameFault(ProgramDirectory(), name, system_.ExecutablePath()).empty()) {
        MsgBox("That name belongs to the launcher's own files.\r\nPlease choose another.");
        Combo2.RemoveItem(file);
        return false;
    }
    // The project list keeps each file name on a line of its own.
    if (holdsLineBreak(name)) {
        MsgBox("That name holds a line break, which the project list can't keep.\r\nPlease choose another.");
        Combo2.RemoveItem(file);
        return false;
    }
    // File names are compared exactly: the file system tells letter cases apart.
    bool used = false;
    for (int i = 0; i < file && !used; ++i)
        used = Combo2.items()[static_cast<size_t>(i)] == name;
    if (!used)
        return true;
    const int answer = MsgBox("You've already used that config name.\r\nDid you mean another?", vbYesNo);
    Combo2.RemoveItem(file);
    if (answer != vbYes)
        throw VbError(errCancel, "The file name is used by another project.");
    return false;
}

// Selecting the new name saves the project being left; the new project starts with empty lists.
void Form1::switchToNewProject()
{
    const auto added = static_cast<int16_t>(Combo1.ListCount() - 1);
    Combo1.setListIndex(added);
    if (switchRefused_)
        throw VbError(errCancel, "The project shown could not be saved.");
    // A reused file loses its lists at the next save: keep a copy of it as it was.
    std::error_code ignored;
    if ((wadlist[0].ListCount() > 0 || wadlist[1].ListCount() > 0) &&
        std::filesystem::exists(programFile(Combo2.List(added)), ignored))
        keepCopyBeforeSaving(Combo2.List(added));
    wadlist[0].Clear();
    wadlist[1].Clear();
    rebuildSummary(FileList::Pwads);
    rebuildSummary(FileList::Patches);
}

// The executable, then the IWAD; a new project left without either is removed again.
void Form1::pickNewProjectPrograms(int16_t projectsBefore)
{
    // The executable picker offers the project file just chosen: the file itself, in the program
    // directory and with its extension, never a program of the same bare name elsewhere.
    loader.FileName = programFile(Combo2.List(Combo2.ListCount() - 1));
    pickExecutable();
    if (exePath.Text.empty()) {
        removeNewProject(projectsBefore);
        return;
    }
    pickIwad();
    if (IWAD.Text.empty())
        removeNewProject(projectsBefore);
}

// The new project is the selected one, so Delete's operation removes it.
void Form1::removeNewProject(int16_t projectsBefore)
{
    if (projectsBefore == 0)
        // Delete refuses to remove the only project, so New fails and puts the empty list back itself.
        throw VbError(errCancel, "The new project has no executable or IWAD.");
    deleteSelectedProject();
    // Its file could not be written, so it is still shown: the roll back takes it away instead.
    if (switchRefused_)
        throw VbError(errCancel, "The new project could not be saved.");
}

// Both lists lose what New added; once the switch has begun, the project shown before is shown again.
void Form1::rollBackNewProject(const BeforeNew& before, bool switched)
{
    removeLast(Combo2, before.files);
    removeLast(Combo1, before.projects);
    if (!switched)
        return;
    // The switch saved the project it left before moving on, so that file holds what the window showed.
    if (CurrentProject != before.current) {
        CurrentProject = before.current;
        LoadProject();
    }
    Combo1.selectWithoutClick(before.selection < Combo1.ListCount() ? before.selection : -1);
    Label2.Caption = before.heading;
}

void Form1::Command9_Click()
{
    const int16_t selected = Combo1.ListIndex();
    if (selected < 0)
        return;
    // A cancelled box renames nothing; an empty name confirmed with OK is taken as it is.
    std::optional<std::string> name = InputBox("Please enter the new name for the project.", "ZDoom Wadbrook");
    if (!name)
        return;
    Combo1.setList(selected, std::move(*name));
    Label2.Caption = Combo1.Text();
}

void Form1::Command11_Click()
{
    deleteSelectedProject();
}

void Form1::deleteSelectedProject()
{
    const int16_t selected = Combo1.ListIndex();
    if (selected < 0)
        return;
    if (Combo1.ListCount() <= 1) {
        MsgBox("You can't delete the only project.");
        return;
    }
    // The switch saves the project being deleted to its own file and loads the first project; a
    // project whose settings could not be saved is not deleted.
    Combo1.setListIndex(0);
    if (switchRefused_)
        return;
    Combo1.RemoveItem(selected);
    Combo2.RemoveItem(selected);
    if (selected != 0)
        return;

    // The first project was deleted: the window still holds it, so the project that moved up is
    // loaded into an empty window and never saved over with the deleted one's settings.
    CurrentProject = 0;
    exePath.Text.clear();
    IWAD.Text.clear();
    Text1.Text.clear();
    wadlist[0].Clear();
    wadlist[1].Clear();
    rebuildSummary(FileList::Pwads);
    rebuildSummary(FileList::Patches);
    LoadProject();
    Combo1.selectWithoutClick(0);
    Label2.Caption = Combo1.Text();
}

} // namespace kw
