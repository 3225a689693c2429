// The executable and IWAD pickers.
#include "base/paths.h"
#include "file_names.h"
#include "game_folders.h"
#include "launch/command_line.h"
#include "window/dialog_rules.h"
#include "window/file_types.h"
#include "window/form1.h"

namespace kw {
namespace {

// A port is a file the EXE filter stands for: one the user may execute, or one its patterns name
// (an .exe, a .bat) whatever its permissions; never a folder. A file gone since the dialog saw it is
// left to Play, which says it can't find it.
bool isPortFile(PathKind kind, std::string_view path)
{
    switch (kind) {
    case PathKind::Program:
    case PathKind::Missing:
        return true;
    case PathKind::Folder:
        return false;
    case PathKind::OtherFile:
        break;
    }
    const std::string_view name = nameOfPath(path);
    for (const FilterEntry& entry : filterEntries(kExeFilter)) {
        if (FileTypes(entry.patterns).matchesName(name))
            return true;
    }
    return false;
}

} // namespace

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
    // The executable picker offers the file name the dialog's last use left in it. A file that is
    // no port is refused, and the dialog opens again, offering it where it lies.
    failureOf(isCancel, [this] {
        for (;;) {
            std::string chosen = pickFile(kExeFilter, "Choose the ZDoom EXE or Batch",
                                          portStart(exePath.Text, {}).program, portFolders(system_));
            const std::string path = pathFrom(workingDirectory, loader.FileName);
            const PathKind kind = system_.KindOfPath(path);
            if (isPortFile(kind, path)) {
                exePath.Text = std::move(chosen);
                return;
            }
            MsgBox(std::string(kind == PathKind::Folder ? "The folder\r" : "The file\r") + shownPath(path) +
                       "\ris no program, so it can't be the port. Choose the port itself: a file you may run, "
                       "or an .exe or .bat file.",
                   vbCritical);
        }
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
