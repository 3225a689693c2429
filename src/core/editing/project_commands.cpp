// The project commands: the switch (the selection event of Combo1), New, Rename and Delete.
#include <filesystem>
#include <utility>

#include "launch/response_file.h"
#include "storage/registry.h"
#include "storage/text_file.h"
#include "window/form1.h"

namespace kw {
namespace {

constexpr const char* kWizardTitle = "New Project Wizard";

// Moves the selection of the project list without raising the switch, for the few places that
// must not save the window over the project selected.
void selectWithoutSwitch(ComboBox& combo, int index)
{
    auto click = std::exchange(combo.Click, nullptr);
    combo.setListIndex(index);
    combo.Click = std::move(click);
}

void removeLast(ComboBox& combo, int16_t keep)
{
    while (combo.ListCount() > keep)
        combo.RemoveItem(combo.ListCount() - 1);
}

// The program's own files in the program directory: a project file of one of these names would be
// overwritten by the registry, replaced by Play or deleted on closing, or would replace the program.
bool isLaunchersOwnFile(const std::string& name, const std::string& executablePath)
{
    return name == kRegistryFileName || equalsIgnoringCase(name, kResponseFileName) ||
           name == executablePath.substr(executablePath.rfind('/') + 1);
}

// A new project left without an executable or IWAD: Delete removes it again, as it is the selected one.
void removeNewProject(Form1& form, int16_t projectsBefore)
{
    if (projectsBefore == 0)
        // Delete refuses to remove the only project, so New fails and puts the empty list back itself.
        throw VbError(errCancel, "The new project has no executable or IWAD.");
    form.Command11_Click();
}

} // namespace

void Form1::Combo1_Click()
{
    if (Loading)
        return;
    // The heading shows the name of the project being left; with none current nothing is renamed.
    if (CurrentProject >= 0 && CurrentProject < Combo1.ListCount())
        Combo1.setList(CurrentProject, Label2.Caption);
    // The registry already records the new selection while the project being left is saved.
    SaveSettings(ProjectSave::Always);
    CurrentProject = Combo1.ListIndex();
    LoadProject();
    Label2.Caption = Combo1.Text();
}

void Form1::Command8_Click()
{
    // What New puts back when it fails: the lists' lengths, and the project shown once a switch has begun.
    const int16_t namesBefore = Combo1.ListCount();
    const int16_t filesBefore = Combo2.ListCount();
    const int16_t currentBefore = CurrentProject;
    const int16_t selectionBefore = Combo1.ListIndex();
    const std::string headingBefore = Label2.Caption;
    bool switched = false;
    try {
        Combo1.AddItem(InputBox("What is the name of the new Project?", kWizardTitle));
        const int16_t added = static_cast<int16_t>(Combo1.ListCount() - 1);
        if (Combo1.List(added).empty())
            throw VbError(errCancel, "No name was given.");

        for (;;) {
            loader.Filter = "KW congifuration files|*.cfg";
            loader.DialogTitle = kWizardTitle;
            loader.InitDir = ProgramDirectory();
            loader.Flags = cdlHideReadOnly | cdlNoChangeDir | cdlShowHelp;
            // The file name is left as the dialog's last use left it.
            try {
                ShowOpen();
            } catch (const VbError&) {
                loader.InitDir.clear();
                throw;
            }
            loader.InitDir.clear();

            // Only the name is kept: the project file always lies in the program directory.
            Combo2.AddItem(loader.FileTitle);
            const int16_t file = static_cast<int16_t>(Combo2.ListCount() - 1);
            std::string name = Combo2.List(file);
            if (name.empty()) {
                Combo2.RemoveItem(file);
                throw VbError(errCancel, "No file name was given.");
            }
            if (name.find('.') == std::string::npos) {
                name += ".cfg";
                Combo2.setList(file, name);
            }
            if (isLaunchersOwnFile(name, system_.ExecutablePath())) {
                MsgBox("That name belongs to the launcher's own files.\r\nPlease choose another.");
                Combo2.RemoveItem(file);
                continue;
            }
            // File names are compared exactly: the file system tells letter cases apart.
            bool used = false;
            for (int i = 0; i < file && !used; ++i)
                used = Combo2.items()[static_cast<size_t>(i)] == name;
            if (!used)
                break;
            const int answer =
                MsgBox("You've already used that config name.\r\nDid you mean another?", vbYesNo);
            Combo2.RemoveItem(file);
            if (answer != vbYes)
                throw VbError(errCancel, "The file name is used by another project.");
        }

        switched = true;
        Combo1.setListIndex(added);
        // A reused file loses its lists at the next save: keep a copy of it as it was.
        std::error_code ignored;
        if ((wadlist[0].ListCount() > 0 || wadlist[1].ListCount() > 0) &&
            std::filesystem::exists(ProgramFile(Combo2.List(added)), ignored))
            KeepCopyBeforeSaving(Combo2.List(added));
        wadlist[0].Clear();
        wadlist[1].Clear();
        wadlist_Click(0);
        wadlist_Click(1);

        Command1_Click();
        if (exePath.Text.empty()) {
            removeNewProject(*this, namesBefore);
            return;
        }
        Command10_Click();
        if (IWAD.Text.empty())
            removeNewProject(*this, namesBefore);
    } catch (const VbError&) {
        removeLast(Combo2, filesBefore);
        removeLast(Combo1, namesBefore);
        if (switched) {
            // The switch saved the project it left before moving on, so that file holds what the window showed.
            if (CurrentProject != currentBefore) {
                CurrentProject = currentBefore;
                LoadProject();
            }
            selectWithoutSwitch(Combo1, selectionBefore < Combo1.ListCount() ? selectionBefore : -1);
            Label2.Caption = headingBefore;
        }
    }
}

void Form1::Command9_Click()
{
    const int16_t selected = Combo1.ListIndex();
    if (selected < 0)
        return;
    Combo1.setList(selected, InputBox("Please enter the new name for the project.", "ZDoom Wadbrook"));
    Label2.Caption = Combo1.Text();
}

void Form1::Command11_Click()
{
    const int16_t selected = Combo1.ListIndex();
    if (selected < 0)
        return;
    if (Combo1.ListCount() <= 1) {
        MsgBox("You can't delete the only project.");
        return;
    }
    // The switch saves the project being deleted to its own file and loads the first project.
    Combo1.setListIndex(0);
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
    wadlist_Click(0);
    wadlist_Click(1);
    LoadProject();
    selectWithoutSwitch(Combo1, 0);
    Label2.Caption = Combo1.Text();
}

} // namespace kw
