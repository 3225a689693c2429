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

bool ScriptedServices::answerDialog(CommonDialog& dialog, bool save)
{
    DialogShown shown {save, dialog.DialogTitle, dialog.Filter, dialog.FileName, dialog.InitDir, dialog.Flags,
                       dialog.FilterIndex};
    dialogs.push_back(shown);
    if (onDialog)
        onDialog(shown);
    if (sessionEnded)
        endAbandonedCommand();
    if (fileAnswers.empty()) {
        ADD_FAILURE() << "a file dialog was shown with no answer scripted: " << dialog.DialogTitle;
        return false;
    }
    const std::optional<std::string> answer = fileAnswers.front();
    fileAnswers.pop_front();
    if (!answer)
        return false;
    dialog.FileName = *answer;
    dialog.FileTitle = nameOfPath(*answer);
    return true;
}

int ScriptedServices::MsgBox(const std::string& prompt, int style, const std::string& title)
{
    messages.push_back({prompt, style, title});
    if (sessionEnded)
        return abandonedMessage(style).answer;
    if (!messageAnswers.empty()) {
        const int answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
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
    started.push_back(start);
    return shell ? shell(start) : real.Shell(start);
}

bool ScriptedServices::IsRunning(long processId)
{
    return isRunning ? isRunning(processId) : real.IsRunning(processId);
}

void ScriptedServices::CloseWindow()
{
    ++closeCount;
    if (form) {
        form->Form_Unload();
    }
}

} // namespace kw::test
