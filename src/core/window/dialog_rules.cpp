#include "dialog_rules.h"

#include "errors.h"
#include "paths.h"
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

std::string_view addedExtension(const CommonDialog& dialog, bool save)
{
    return save ? std::string_view(dialog.DefaultExt) : std::string_view();
}

std::string withDefaultExtension(const std::string& path, std::string_view extension)
{
    if (extension.empty() || nameOfPath(path).find('.') != std::string_view::npos)
        return path;
    std::string completed = path;
    completed += '.';
    completed.append(extension);
    return completed;
}

AbandonedMessage abandonedMessage(int style)
{
    if ((style & kMsgBoxButtons) == vbYesNo)
        return {.answer = vbNo, .toBeTold = false};
    return {.answer = vbOK, .toBeTold = true};
}

void endAbandonedCommand()
{
    throw SessionEnded();
}

} // namespace kw
