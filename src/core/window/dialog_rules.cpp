/*
 * Works out where a file dialog opens, which name it offers, how typed text becomes file names,
 * and what a dialog answers once the session is ending. pickerDialogStart takes dialogStart's
 * result and may then replace its folder. Nothing is kept between calls, and the disk is consulted
 * only through LookInFolder.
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
    // The full path must be built before the folder is replaced below, or a bare name would be
    // joined to the field's folder and name a different file.
    if (!start.name.empty())
        start.name = folderOfPath(dialog.FileName).empty() ? joinPath(start.folder, start.name)
                                                           : pathFrom(workingDirectory, dialog.FileName);
    const bool inWorkingDirectory = dialog.InitDir.empty() && folderOfPath(dialog.FileName).empty();
    if (inWorkingDirectory &&
        !system.LookInFolder(workingDirectory.empty() ? "." : workingDirectory, firstFilterTypes(dialog.Filter))
             .holdsFile) {
        if (!fieldFolder.empty())
            start.folder = fieldFolder;
        else if (!found.empty())
            start.folder = found.front();
    }
    start.places = std::move(found);
    return start;
}

std::string_view addedExtension(const CommonDialog& dialog, bool save)
{
    // The view points into DefaultExt, so it holds only while that string is unchanged.
    return save ? std::string_view(dialog.DefaultExt) : std::string_view();
}

std::string withDefaultExtension(const std::string& path, std::string_view extension)
{
    // A dot in a folder does not count: "/a.b/game" with "bat" becomes "/a.b/game.bat".
    if (extension.empty() || nameOfPath(path).find('.') != std::string_view::npos)
        return path;
    std::string completed = path;
    completed += '.';
    completed.append(extension);
    return completed;
}

std::vector<std::string> typedFileNames(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos || text[first] != '"')
        return text.empty() ? std::vector<std::string> {} : std::vector<std::string> {std::string(text)};
    std::vector<std::string> names;
    for (size_t open = text.find('"', first); open != std::string_view::npos; open = text.find('"', open)) {
        size_t close = open + 1;
        // A quote closes the name only before a space or at the end of the text, so "a"b" "c"
        // gives a"b and c; an unclosed name runs to the end.
        while ((close = text.find('"', close)) != std::string_view::npos && close + 1 < text.size() &&
               text[close + 1] != ' ')
            ++close;
        const std::string_view name = text.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
        if (!name.empty())
            names.emplace_back(name);
        if (close == std::string_view::npos)
            break;
        open = close + 1;
    }
    return names;
}

AbandonedMessage abandonedMessage(int style)
{
    if ((style & kMsgBoxButtons) == vbYesNo)
        return {.answer = vbNo, .toBeTold = false};
    return {.answer = vbOK, .toBeTold = true};
}

void endAbandonedCommand()
{
    // SessionEnded carries errCancel, so its number alone does not tell it from a plain cancel.
    throw SessionEnded();
}

} // namespace kw
