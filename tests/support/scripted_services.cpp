/*
 * Plays both the user and the machine for a form under test. What the form shows or starts is
 * recorded first, then answered from the front of a queue the test filled beforehand, one entry
 * per use. A question that finds its queue empty fails the test but still gets a cancel or a No,
 * so the run goes on to its end. Once sessionEnded is set, the abandoned-command functions are
 * called before any queue is read.
 */
#include "scripted_services.h"

#include <gtest/gtest.h>

#include "window/dialog_rules.h"

namespace kw::test {

std::string promptsOf(const std::vector<MessageShown>& messages)
{
    if (messages.empty())
        return "none";
    std::string out;
    for (const MessageShown& message : messages)
        out += (out.empty() ? "" : ", ") + ::testing::PrintToString(message.prompt);
    return out;
}

bool ScriptedServices::answerDialog(CommonDialog& dialog, const DialogStart& start, bool save)
{
    // Copied before an answer is written into dialog, so the record keeps the name that was
    // offered and not the one chosen.
    DialogShown shown {.save = save,
                       .title = dialog.DialogTitle,
                       .filter = dialog.Filter,
                       .fileName = dialog.FileName,
                       .initDir = dialog.InitDir,
                       .flags = dialog.Flags,
                       .filterIndex = dialog.FilterIndex,
                       .folder = start.folder,
                       .offered = start.name,
                       .places = start.places,
                       .severalFiles = start.severalFiles};
    dialogs.push_back(shown);
    if (onDialog)
        onDialog(shown);
    // Comes after the record and the hook, so a test can still see which dialog the ended session
    // reached.
    if (sessionEnded)
        endAbandonedCommand();
    if (fileAnswers.empty()) {
        ADD_FAILURE() << "a file dialog was shown with no answer scripted: " << dialog.DialogTitle;
        return false;
    }
    const FileAnswer answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    if (!answer.files)
        return false;
    // A cancel is a missing list, handled above; an empty list is a mistake in the script. Two
    // files pass only when the dialog was shown for several.
    if (answer.files->empty() || (answer.files->size() > 1 && !start.severalFiles)) {
        ADD_FAILURE() << "a dialog for one file was answered with " << answer.files->size() << ": "
                      << dialog.DialogTitle;
        return false;
    }
    dialog.FileNames = *answer.files;
    dialog.FileName = answer.files->front();
    dialog.FileTitle = nameOfPath(dialog.FileName);
    return true;
}

std::optional<std::string> ScriptedServices::EnvironmentVariable(const std::string& name)
{
    const auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

FolderLook ScriptedServices::LookInFolder(const std::string& folder, const FileTypes& types)
{
    // The added slash keeps a sibling out: with "/opt/kw" as program directory, "/opt/kw/maps" is
    // inside it and "/opt/kw2" is not.
    const bool inProgramDirectory =
        !programDirectory.empty() && (folder == programDirectory || folder.starts_with(programDirectory + "/"));
    if (sandbox.empty() || inProgramDirectory || !folder.starts_with('/'))
        return real->LookInFolder(folder, types);
    FolderLook look = real->LookInFolder(sandbox + folder, types);
    // A folder that resolves to somewhere outside the sandbox keeps its real path.
    if (look.resolved.starts_with(sandbox))
        look.resolved.erase(0, sandbox.size());
    return look;
}

int ScriptedServices::MsgBoxWithDetails(const std::string& prompt, int style, const std::string& title,
                                        const std::string& details)
{
    const int answer = MsgBox(prompt, style, title);
    // MsgBox has just appended its record, so the last one is this message.
    messages.back().details = details;
    return answer;
}

int ScriptedServices::MsgBox(const std::string& prompt, int style, const std::string& title)
{
    messages.push_back({prompt, style, title, {}});
    if (sessionEnded)
        return abandonedMessage(style).answer;
    // An OK-only box takes a queued answer too, so a script that holds answers must count those
    // boxes as well.
    if (!messageAnswers.empty()) {
        const int answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    // The mask removes the other style bits, such as an icon, before the buttons are compared.
    if ((style & kMsgBoxButtons) == vbOKOnly)
        return vbOK;
    ADD_FAILURE() << "a question was asked with no answer scripted: " << prompt;
    return vbNo;
}

std::optional<std::string> ScriptedServices::InputBox(const std::string& prompt, const std::string& title)
{
    inputs.push_back({prompt, title});
    if (sessionEnded)
        endAbandonedCommand();
    if (inputAnswers.empty()) {
        ADD_FAILURE() << "an input box was shown with no answer scripted: " << prompt;
        return std::nullopt;
    }
    std::optional<std::string> answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

long ScriptedServices::Shell(const ProcessStart& start)
{
    // Recorded before the start is tried, so a start that fails is listed as well.
    started.push_back(start);
    return shell ? shell(start) : real->Shell(start);
}

bool ScriptedServices::IsRunning(long processId)
{
    return isRunning ? isRunning(processId) : real->IsRunning(processId);
}

void ScriptedServices::CloseWindow()
{
    ++closeCount;
    if (form) {
        form->Form_Unload();
    }
}

} // namespace kw::test
