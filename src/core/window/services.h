#pragma once

#include <string>
#include <vector>

#include "controls.h"

namespace kw {

enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbYesNo = 4,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    // The bits that choose the buttons, and the bits that choose the icon.
    kMsgBoxButtons = 7,
    kMsgBoxIcon = 0x70,
};
enum MsgBoxResult : int { vbOK = 1, vbYes = 6, vbNo = 7 };

// What the port is started with: the program and its arguments, already split, never a shell line.
struct ProcessStart {
    std::string program;
    std::vector<std::string> arguments;
};

// The only way out of the core: every modal dialog, the process start, the clock and the program directory.
class Services {
public:
    virtual ~Services() = default;

    // Shows the dialog; true when confirmed, with FileName and FileTitle filled in; false when cancelled.
    virtual bool ShowOpen(CommonDialog& dialog) = 0;
    virtual bool ShowSave(CommonDialog& dialog) = 0;
    // Returns 1 (OK), 6 (Yes) or 7 (No). The title is never empty here: the core gives the application title.
    virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
    // The typed text, or empty text when cancelled.
    virtual std::string InputBox(const std::string& prompt, const std::string& title) = 0;
    // Starts the program detached in the current working directory and returns its process id.
    // Throws VbError 53 when the program can't be found, another VbError when it can't be started.
    virtual long Shell(const ProcessStart& start) = 0;
    // True while a process started by Shell has not ended.
    virtual bool IsRunning(long processId) = 0;
    // The folder of the running executable: no trailing '/', except at the root.
    virtual std::string ProgramDirectory() = 0;
    // The full path of the running executable.
    virtual std::string ExecutablePath() = 0;
    // Local date and time as "YYYY-MM-DD HH:MM:SS".
    virtual std::string Now() = 0;
    // Closes the window, raising its Unload event exactly as the close box does.
    virtual void CloseWindow() = 0;
};

} // namespace kw
