/*
 * Sets up the main window's state and holds the helpers its commands share: message boxes, file
 * dialogs, the write failure message and the list of started ports. ShowOpen and ShowSave both go
 * through showDialog, which leaves the answer in loader, may move workingDirectory, and throws a
 * VbError on cancel, so a command that calls them needs a handler for it.
 */
#include "form1.h"

#include <algorithm>

#include "dialog_rules.h"

namespace kw {

// Members are initialised in the order the class declares them, so workingDirectory is set before
// system_ exists. It has to read from the system parameter, not from the member.
Form1::Form1(Dialogs& dialogs, System& system)
    : workingDirectory(system.WorkingDirectory()),
      dialogs_(dialogs),
      system_(system),
      programDirectory_(system.ProgramDirectory())
{
    Combo1.AddItem(kBuiltInProjectName);
    Combo2.AddItem(kBuiltInProjectFile);
    // Attached last, so filling the lists above can't run the handler on a half-built window.
    Combo1.Click = [this] { Combo1_Click(); };
}

bool Form1::isUsable(std::string_view control) const
{
    return hasCurrentProject() || std::find(kCurrentProjectControls.begin(), kCurrentProjectControls.end(), control) ==
                                      kCurrentProjectControls.end();
}

std::string Form1::currentHeading() const
{
    return hasCurrentProject() ? Combo1.Text() : std::string(kChooseProjectHeading);
}

std::string Form1::programFile(const std::string& name) const
{
    return joinPath(programDirectory_, name);
}

int Form1::MsgBox(const std::string& prompt, int style, const std::string& title)
{
    return dialogs_.MsgBox(prompt, style, title.empty() ? std::string(kAppTitle) : title);
}

int Form1::MsgBoxWithDetails(const std::string& prompt, int style, const std::string& title, const std::string& details)
{
    return dialogs_.MsgBoxWithDetails(prompt, style, title.empty() ? std::string(kAppTitle) : title, details);
}

std::optional<std::string> Form1::InputBox(const std::string& prompt, const std::string& title)
{
    return dialogs_.InputBox(prompt, title.empty() ? std::string(kAppTitle) : title);
}

void Form1::ShowOpen()
{
    showDialog(false, dialogStart(loader, workingDirectory));
}

void Form1::ShowOpen(const DialogStart& start)
{
    showDialog(false, start);
}

void Form1::ShowSave()
{
    showDialog(true, dialogStart(loader, workingDirectory));
}

void Form1::showDialog(bool save, const DialogStart& start)
{
    // Names from an earlier pick must go, or the size test below could take them for this one's
    // answer.
    loader.FileNames.clear();
    const bool confirmed = save ? dialogs_.ShowSave(loader, start) : dialogs_.ShowOpen(loader, start);
    // Thrown before workingDirectory is touched, so a cancel leaves the folder as it was.
    if (!confirmed)
        throw VbError(errCancel, "Cancel was selected.");
    loader.FileName = withDefaultExtension(loader.FileName, addedExtension(loader, save));
    // For a single pick the list is rewritten to hold the name with its added extension. With
    // several picks the list stays as the dialog filled it.
    if (loader.FileNames.size() <= 1)
        loader.FileNames.assign(1, loader.FileName);
    loader.FileTitle = nameOfPath(loader.FileName);
    const std::string_view folder = folderOfPath(loader.FileName);
    // A bare name has no folder and changes nothing; "/doom.wad" gives "/".
    if ((loader.Flags & cdlNoChangeDir) == 0 && !folder.empty())
        workingDirectory = folder;
}

void Form1::reportWriteFailure(const VbError& error)
{
    reportWriteFailures({error});
}

void Form1::reportWriteFailures(const std::vector<VbError>& errors)
{
    if (errors.empty())
        return;
    std::string message;
    for (const VbError& error : errors) {
        const std::string file = error.path().empty() ? std::string("a settings file") : error.path();
        message += "I couldn't save " + file + "\r" + error.reason() + "\r";
    }
    // A file written in place that could not be put back has said so in its reason.
    const bool unchanged = std::none_of(errors.begin(), errors.end(),
                                        [](const VbError& error) { return error.left() == FileLeft::Changed; });
    // One changed file is enough to withhold the closing sentence for the whole message; the last
    // "\r" then has nothing to separate and is removed.
    if (unchanged)
        message += errors.size() == 1 ? "The copy on disk, if there was one, is unchanged."
                                      : "The copies on disk, if there were any, are unchanged.";
    else
        message.pop_back();
    MsgBox(message, vbCritical);
}

void Form1::rememberPort(long processId, std::string responseFile)
{
    // Ports that have ended need no keeping: the list stays as long as the ports still running.
    std::erase_if(portsReading_, [this](long id) { return !system_.IsRunning(id); });
    // Added after the clean-up, so the new port is listed even if it has already ended. Just the
    // latest response file name is kept, whichever ports still run.
    portsReading_.push_back(processId);
    responseFileWritten_ = std::move(responseFile);
}

void Form1::Form_Unload()
{
    SaveSettings(ProjectSave::Always);
}

void Form1::info_click()
{
    const std::string title = std::string(kAppTitle) + " v" + std::to_string(kVersionMajor) + "." +
                              std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
    const std::string message = "Kestrune Wadbrook was designed for loading ZDoom related" + NewLine +
                                "files, however it was found to be very useful for launching any" + NewLine +
                                "port, including Legacy and DosDoom.  You can set up projects" + NewLine +
                                "for each port if you wish.";
    MsgBox(message, vbOKOnly, title);
}

void Form1::exit_click()
{
    // Saves nothing itself; the settings are written by Form_Unload.
    dialogs_.CloseWindow();
}

void Form1::Text1_GotFocus()
{
    // Selects the whole text, so typing replaces it.
    Text1.SelStart = 0;
    Text1.SelLength = static_cast<int>(Text1.Text.size());
}

} // namespace kw
