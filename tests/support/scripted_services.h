#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "window/form1.h"

namespace kw::test {

struct DialogShown {
    bool save = false;
    std::string title;
    std::string filter;
    std::string fileName; // the name offered in the name box
    std::string initDir;
    int flags = 0;
    int filterIndex = 1;
    // Where it opened, the name its name box offered, what its sidebar listed, and whether several
    // files could be chosen.
    std::string folder = {};
    std::string offered = {};
    std::vector<std::string> places = {};
    bool severalFiles = false;
};

// A file dialog's scripted answer: the files chosen (one, or several where the dialog was shown for
// several), or a cancel.
struct FileAnswer {
    FileAnswer(std::nullopt_t) {}
    FileAnswer(const char* path) : files(std::vector<std::string> {path}) {}
    FileAnswer(std::string path) : files(std::vector<std::string> {std::move(path)}) {}
    FileAnswer(const std::optional<std::string>& path)
    {
        if (path)
            files = std::vector<std::string> {*path};
    }
    FileAnswer(std::vector<std::string> paths) : files(std::move(paths)) {}

    std::optional<std::vector<std::string>> files;
};

struct MessageShown {
    std::string prompt;
    int style = 0;
    std::string title;
    std::string details;
};

struct InputShown {
    std::string prompt;
    std::string title;
};

// The prompts of the messages shown, quoted and joined, for a failure report.
std::string promptsOf(const std::vector<MessageShown>& messages);

// Both sides of the core's way out as a test drives Form1 headless: dialogs that are recorded and
// answered from a script, and a system with a chosen program directory, working directory and
// clock. Process start and liveness stay real unless a test replaces them.
class ScriptedServices : public Dialogs, public System {
public:
    bool ShowOpen(CommonDialog& dialog, const DialogStart& start) override
    {
        return answerDialog(dialog, start, false);
    }
    bool ShowSave(CommonDialog& dialog, const DialogStart& start) override { return answerDialog(dialog, start, true); }
    int MsgBox(const std::string& prompt, int style, const std::string& title) override;
    int MsgBoxWithDetails(const std::string& prompt, int style, const std::string& title,
                          const std::string& details) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title) override;
    void CloseWindow() override;
    void SetClipboardText(const std::string& text) override { clipboard.push_back(text); }

    long Shell(const ProcessStart& start) override;
    bool IsRunning(long processId) override;
    std::string ProgramFile(const std::string& program, const std::string& workingDirectory) override
    {
        return real->ProgramFile(program, workingDirectory);
    }
    std::string ProgramDirectory() override { return programDirectory; }
    std::string ExecutablePath() override { return joinPath(programDirectory, executableName); }
    std::string WorkingDirectory() override { return workingDirectory; }
    std::string Now() override { return now; }
    std::optional<std::string> EnvironmentVariable(const std::string& name) override;
    FolderLook LookInFolder(const std::string& folder, const FileTypes& types) override;
    PathKind KindOfPath(const std::string& path) override { return real->KindOfPath(path); }
    std::string ReadFileStart(const std::string& path, size_t maxBytes) override
    {
        return real->ReadFileStart(path, maxBytes);
    }

    std::string programDirectory;
    // The running program's file name, in the program directory.
    std::string executableName = "kestrune-wadbrook";
    // Where the program was started: a form made now begins there.
    std::string workingDirectory = PosixPlatform(PortOutput::Inherited).WorkingDirectory();
    std::string now = "2026-12-22 10:00:00";
    // Starts and watches the ports when no test replaces them; their output goes where ours goes.
    // Held by pointer, so that a fixture can put fresh services in place of these.
    std::unique_ptr<PosixPlatform> real = std::make_unique<PosixPlatform>(PortOutput::Inherited);

    // The environment as the program would read it: only these variables are set.
    std::map<std::string, std::string> environment;
    // When set, the machine's folders are looked at below this one, as if it were the root:
    // "/usr/games" is sandbox + "/usr/games", and the folder it resolves to is given without the
    // sandbox. Folders in the program directory are looked at where they are.
    std::string sandbox;

    // Answers: a full path confirms the dialog with that file; nullopt cancels it.
    std::deque<FileAnswer> fileAnswers;
    // Message box answers (6 Yes, 7 No); with none left, OK-only boxes answer 1 and questions fail the test.
    std::deque<int> messageAnswers;
    // Input box answers: a text confirms it with OK; nullopt cancels it.
    std::deque<std::optional<std::string>> inputAnswers;
    // Runs when a dialog is shown, before it answers (to look at the window's state then).
    std::function<void(const DialogShown&)> onDialog;
    // The session has ended: each dialog is still recorded, then answers as an abandoned one does.
    bool sessionEnded = false;

    // Replaces the real process start when set.
    std::function<long(const ProcessStart&)> shell;
    std::function<bool(long)> isRunning;

    std::vector<DialogShown> dialogs;
    std::vector<MessageShown> messages;
    std::vector<InputShown> inputs;
    std::vector<ProcessStart> started;
    std::vector<std::string> clipboard;

    // CloseWindow raises the Unload event of this form, as the close box would.
    Form1* form = nullptr;
    int closeCount = 0;

private:
    bool answerDialog(CommonDialog& dialog, const DialogStart& start, bool save);
};

} // namespace kw::test
