/*
 * Turns a dialog's properties into decisions and shows nothing itself. pickerDialogStart begins
 * with dialogStart's result and replaces only the folder and the sidebar's places. The last two
 * functions settle what becomes of a box that the session's end has abandoned.
 */
#include "dialog_rules.h"

#include "base/errors.h"
#include "base/paths.h"
#include "services.h"

namespace kw {

DialogStart dialogStart(const CommonDialog& dialog, const std::string& workingDirectory)
{
    DialogStart start;
    start.name = nameOfPath(dialog.FileName);
    const std::string_view offeredFolder = folderOfPath(dialog.FileName);
    if (!dialog.InitDir.empty())
        start.folder = dialog.InitDir;
    else if (!offeredFolder.empty())
        start.folder = pathFrom(workingDirectory, offeredFolder);
    else
        start.folder = workingDirectory;
    return start;
}

DialogStart pickerDialogStart(const CommonDialog& dialog, const std::string& workingDirectory, System& system,
                              const std::string& fieldFolder, std::vector<std::string> found)
{
    DialogStart start = dialogStart(dialog, workingDirectory);
    // An InitDir that names the working directory is kept: the test is for no folder given, not
    // for equal paths.
    const bool inWorkingDirectory = dialog.InitDir.empty() && folderOfPath(dialog.FileName).empty();
    if (inWorkingDirectory &&
        !system.LookInFolder(workingDirectory.empty() ? "." : workingDirectory, firstFilterTypes(dialog.Filter))
             .holdsFile) {
        if (!fieldFolder.empty())
            start.folder = fieldFolder;
        else if (!found.empty())
            start.folder = found.front();
    }
    // Moved only now, since found.front() is read above.
    start.places = std::move(found);
    return start;
}

std::string_view addedExtension(const CommonDialog& dialog, bool save)
{
    return save ? std::string_view(dialog.DefaultExt) : std::string_view();
}

std::string withDefaultExtension(const std::string& path, std::string_view extension)
{
    // "/a.b/game" with "ini" becomes "/a.b/game.ini": a dot in a folder's name doesn't count.
    if (extension.empty() || nameOfPath(path).find('.') != std::string_view::npos)
        return path;
    std::string completed = path;
    completed += '.';
    completed.append(extension);
    return completed;
}

AbandonedMessage abandonedMessage(int style)
{
    // Only the button bits are compared, so other bits of style don't change the answer.
    if ((style & kMsgBoxButtons) == vbYesNo)
        return {.answer = vbNo, .toBeTold = false};
    return {.answer = vbOK, .toBeTold = true};
}

void endAbandonedCommand()
{
    throw SessionEnded();
}

} // namespace kw
