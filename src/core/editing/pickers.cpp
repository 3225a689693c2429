// The executable and IWAD pickers.
#include "file_names.h"
#include "game_folders.h"
#include "launch/command_line.h"
#include "window/dialog_rules.h"
#include "window/form1.h"

namespace kw {

// Only the filter, the title and the flags are set: every other property stays as the last user of
// the dialog left it. Where the dialog opens and what its sidebar lists are the dialog's own.
std::string Form1::pickFile(const char* filter, const char* title, std::string_view fieldFile,
                            std::vector<std::string> found)
{
    loader.Filter = filter;
    loader.DialogTitle = title;
    loader.Flags = cdlFileMustExist | cdlHideReadOnly;
    ShowOpen(pickerDialogStart(loader, workingDirectory, system_, folderOfExistingFile(fieldFile), std::move(found)));
    if (!isStorablePath(*this, loader.FileName))
        throw VbError(errCancel, "The name can't be kept in a project.");
    return storedPath(loader.FileName);
}

std::string Form1::folderOfExistingFile(std::string_view path) const
{
    if (path.empty() || namesMissingFile(path))
        return {};
    return std::string(folderOfPath(pathFrom(workingDirectory, unquotedPath(path))));
}

void Form1::Command1_Click()
{
    pickExecutable();
}

void Form1::Command10_Click()
{
    pickIwad();
}

// A cancel ends a picker quietly and leaves its field as it was, as does a name a project can't
// keep (refused once the user was told); any other failure goes on to the caller. A dialog
// abandoned as the session ends is no cancel: the command that asked (New) goes no further.
void Form1::pickExecutable()
{
    // The executable picker offers the file name the dialog's last use left in it.
    failureOf(isCancel, [this] {
        exePath.Text = pickFile(kExeFilter, "Choose the ZDoom EXE or Batch", portStart(exePath.Text, {}).program,
                                portFolders(system_));
    });
}

void Form1::pickIwad()
{
    failureOf(isCancel, [this] {
        loader.FileName.clear();
        IWAD.Text = pickFile("WAD files (.wad)|*.wad", "Set the IWAD for the game", IWAD.Text, iwadFolders(system_));
    });
}

} // namespace kw
