#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controls.h"
#include "file_types.h"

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
// The one style made of two names: Yes and No with the question icon.
static_assert((vbYesNo | vbQuestion) == 36);

// What the port is started with: the program and its arguments, already split, never a shell line,
// and the folder it starts in.
struct ProcessStart {
    std::string program;
    std::vector<std::string> arguments;
    // Empty: the folder this program runs in.
    std::string workingDirectory;
};

// How a port that Play started ended, with the last lines it wrote to its standard output and
// standard error, both together in the order they came (as bytes, without their line ends).
struct PortEnding {
    long processId = 0;
    std::string program;
    // Killed by a signal, whose number is then in status; otherwise status is the exit status.
    bool signalled = false;
    int status = 0;
    // The system's name of the signal, such as "Segmentation fault".
    std::string signalName;
    std::vector<std::string> lastLines;
};

// Where a file dialog opens and what it offers, as the core decides it (window/dialog_rules.h).
struct DialogStart {
    // The folder it opens in. Empty: the folder the program runs in.
    std::string folder;
    // The name offered in the name box: the file's name alone, or a picker's remembered file by its
    // full path (pickerDialogStart).
    std::string name;
    // Folders listed in its sidebar after its usual entries, in this order.
    std::vector<std::string> places;
    // Several files may be chosen at once (an Open dialog only).
    bool severalFiles = false;
};

// The user's side of the way out of the core: every modal dialog and the window itself.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows the dialog where start says; true when confirmed, with FileName and FileNames filled
    // in; false when cancelled; throws SessionEnded when it was abandoned because the session ends.
    virtual bool ShowOpen(CommonDialog& dialog, const DialogStart& start) = 0;
    virtual bool ShowSave(CommonDialog& dialog, const DialogStart& start) = 0;
    // Returns 1 (OK), 6 (Yes) or 7 (No). The title is never empty here: the core gives the application title.
    virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
    // The same box with a longer text the user may open below it, selectable so it can be copied.
    virtual int MsgBoxWithDetails(const std::string& prompt, int style, const std::string& title,
                                  const std::string& details) = 0;
    // The text confirmed with OK (empty text too); none when cancelled (Cancel, Escape, the close box).
    virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title) = 0;
    // Closes the window, raising its Unload event exactly as the close box does.
    virtual void CloseWindow() = 0;
    // Puts the text on the clipboard, for the user to paste elsewhere.
    virtual void SetClipboardText(const std::string& text) = 0;
};

// A folder as a search for game folders sees it.
struct FolderLook {
    // The folder with every symbolic link followed; empty when it is no folder that can be read.
    std::string resolved;
    // It holds a file (a regular one, after links) of the types looked for.
    bool holdsFile = false;
};

// What a path names, as the EXE picker asks before it takes a file.
enum class PathKind {
    Missing, // nothing, or nothing that can be looked at
    Folder,
    Program, // a regular file, links followed, that the user may execute
    OtherFile,
};

// The system's side: the port's process, the clock and where the program and its user are.
class System {
public:
    virtual ~System() = default;

    // Starts the program detached in start.workingDirectory and returns its process id.
    // Throws VbError 53 when the program can't be found, another VbError when it can't be started.
    virtual long Shell(const ProcessStart& start) = 0;
    // True while a process started by Shell has not ended.
    virtual bool IsRunning(long processId) = 0;
    // The file a program name leads to: looked up on PATH when it holds no '/' (a relative one in
    // workingDirectory otherwise), then through every symbolic link. Empty when there is none.
    virtual std::string ProgramFile(const std::string& program, const std::string& workingDirectory) = 0;
    // The folder of the running executable: no trailing '/', except at the root.
    virtual std::string ProgramDirectory() = 0;
    // The full path of the running executable.
    virtual std::string ExecutablePath() = 0;
    // The folder the program was started in; empty when the system can't tell.
    virtual std::string WorkingDirectory() = 0;
    // Local date and time as "YYYY-MM-DD HH:MM:SS".
    virtual std::string Now() = 0;
    // The value of an environment variable; nullopt when it is not set.
    virtual std::optional<std::string> EnvironmentVariable(const std::string& name) = 0;
    // Reads the folder (a relative one from the folder the program runs in), stopping at the first
    // file of the types.
    virtual FolderLook LookInFolder(const std::string& folder, const FileTypes& types) = 0;
    // What the path names, every link followed (a relative one from the folder the program runs in).
    virtual PathKind KindOfPath(const std::string& path) = 0;
    // The first bytes of a regular file, at most maxBytes of them, such as the text of a program's
    // script; empty when it can't be read.
    virtual std::string ReadFileStart(const std::string& path, size_t maxBytes) = 0;
};

} // namespace kw
