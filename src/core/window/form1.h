#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls.h"
#include "launch/game.h"
#include "base/errors.h"
#include "launch/family_options.h"
#include "launch/wad_maps.h"
#include "base/paths.h"
#include "services.h"
#include "base/version.h"

namespace kw {

inline constexpr const char* kAppTitle = "Kestrune Wadbrook";
// The project the window holds before start-up, and keeps when the project list can't be read.
inline constexpr const char* kBuiltInProjectName = "ZDoom/Ultimate Doom";
inline constexpr const char* kBuiltInProjectFile = "doom.cfg";

// The heading while no project is current: it asks the user for one.
inline constexpr const char* kChooseProjectHeading = "Choose a project in the list, or make a New one.";

// The controls, by the window's names, whose commands change only the current project's settings:
// EXE, IWAD, the five buttons of each list, the lists (for the files dropped on them), Additional
// Parameters, Rename and Delete. While no project is current nothing would save what they do and
// the next pick of a project would drop it, so they can't be used then.
inline constexpr std::array<std::string_view, 17> kCurrentProjectControls {
    "Command1",   "Command10",  "Command5_0", "Command4_0", "Command2_0", "Command3_0",
    "Command6_0", "Command5_1", "Command4_1", "Command2_1", "Command3_1", "Command6_1",
    "wadlist_0",  "wadlist_1",  "Text1",      "Command9",   "Command11"};

// What the closing procedure does after writing the project list.
enum class ProjectSave {
    Skip,        // the list only: the failure path of start-up
    Always,      // closing and a switch: the project is saved and the leftover response file deleted
                 // even when the list could not be written
    IfListSaved, // Play: a list that could not be written ends the procedure there
};

// The two file lists, as wadlist holds them.
enum class FileList { Pwads, Patches };

// The main window as data: every control the commands read and change, the working state,
// and one member per event, named after its control and event. The Qt window is a view of it.
// Handlers are defined in the folder of their subsystem: storage/, editing/, launch/.
struct ProjectRead;
struct StartupRead;

class Form1 {
public:
    Form1(Dialogs& dialogs, System& system);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Controls
    Label Label2 {kBuiltInProjectName};
    ComboBox Combo1; // project names
    ComboBox Combo2; // project file names, never visible
    TextBox exePath {.Text = {}, .SelStart = 0, .SelLength = 0, .ToolTipText = "ZDoom Executable"};
    TextBox IWAD {.Text = {}, .SelStart = 0, .SelLength = 0, .ToolTipText = "Your IWAD"};
    TextBox Text1;
    std::array<ListBox, 2> wadlist;
    ListBox& fileList(FileList which) { return wadlist[static_cast<size_t>(which)]; }
    CommonDialog loader;

    // Working state
    int16_t CurrentProject = 0;
    bool Loading = false;
    std::string NewLine;
    // The folder of the last confirmed pick made without flag 8, at first the one the program
    // started in: Play starts the port there and closing deletes the leftover response file there.
    std::string workingDirectory;

    // A project is current: the window shows its settings and the save points write them to its file.
    bool hasCurrentProject() const { return CurrentProject >= 0 && CurrentProject < Combo2.ListCount(); }
    // Whether the control of this name (as the window names it) can be used now; for a list, whether
    // it takes files dropped on it. The window shows it; the rule is kCurrentProjectControls'.
    bool isUsable(std::string_view control) const;
    // The heading for the current project: its name, or with none current the request to choose one.
    std::string currentHeading() const;

    // Window (window/form1.cpp)
    void Form_Unload();
    void info_click();
    void exit_click();
    void Text1_GotFocus();

    // Settings storage (storage/)
    void Form_Load();
    // Start-up from what is read ahead while the toolkit starts (readStartup, storage/startup_files.h);
    // Form_Load() reads it itself.
    void Form_Load(std::future<StartupRead> read);
    // The closing procedure: no failure to write escapes it; every file that could not be written
    // is collected and named in one critical message at the end. False when the project it was to
    // save could not be saved (one named by one of the program's own files has nothing to keep).
    bool SaveSettings(ProjectSave projectSave);
    void SaveProject();
    void LoadProject();

    // Project commands (editing/project_commands.cpp)
    void Combo1_Click();
    void Command8_Click();  // New
    void Command9_Click();  // Rename
    void Command11_Click(); // Delete
    // Delete's work, for New's roll back too: the selected project is removed and the first one shown.
    void deleteSelectedProject();

    // Pickers (editing/pickers.cpp)
    void Command1_Click();  // executable
    void Command10_Click(); // IWAD
    // The pickers' work, for New too: a confirmed pick fills the field, a cancel leaves it.
    void pickExecutable();
    void pickIwad();

    // File lists (editing/file_lists.cpp); Index names the list as the event gives it: 0 PWADs,
    // 1 patches. Each handler turns it into a FileList once, and error 381 is any other value.
    void Command5_Click(int16_t Index); // Add
    void Command4_Click(int16_t Index); // Remove
    void Command2_Click(int16_t Index); // Move Up
    void Command3_Click(int16_t Index); // Move Down
    void Command6_Click(int16_t Index); // Clear
    void wadlist_Click(int16_t Index);  // the user changed the selection
    // The list's selection summary, its tooltip, rebuilt from its entries: for every command that
    // changes a list, and for loading.
    void rebuildSummary(FileList which);
    // The name part of an entry's text, a view into it.
    static std::string_view FileNameOfPath(std::string_view text);

    // Launching (launch/)
    void play_click();
    void batch_click();
    // The game the window holds now, built once for each command that starts or saves it.
    Game currentGame() const;
    // What Play would start now, shown as Play's tooltip; nothing is written. The port and its
    // arguments quoted as a /bin/sh script quotes them, and, for a port that gets "@" and the
    // response file, the lines Play would write there (each ended by a line feed). When there is
    // nothing Play could start, the line says why.
    struct PlayCommandLine {
        bool startable;
        std::string commandLine;
        std::string responseLines;
    };
    PlayCommandLine playCommandLine();
    // Play's context menu: the whole command line onto the clipboard; nothing without a port.
    void copyCommandLine_click();

    // Play's context menu, "Play from", "Skill" and "Keep this project's saves apart"
    // (launch/play_from.cpp). The skill "Play from" starts at, 1 to 5, or 0 for the port's default:
    // kept while the program runs, never in a file, and never given to Play itself.
    int playFromSkill = 0;
    // A map of the project as "Play from" offers it: why its port can't start it, when it can't.
    struct PlayFromMap {
        GameMap map;
        std::string caption;
        std::string unreachable;
    };
    struct PlayFromMaps {
        std::vector<PlayFromMap> maps;
        std::vector<MapGroup> groups;
        // The files the map reader could not read, and why.
        std::vector<SkippedFile> skipped;
    };
    // The maps of the project's files as they are now, read from their directories (each time the
    // menu opens: never at start-up), each checked against the port's options.
    PlayFromMaps playFromMaps();
    // Plays as Play does, with the port's own options for the map and the skill after the project's
    // parameters; a map the port can't start is told in a message and starts nothing.
    void playFrom_click(const GameMap& map);
    // What playFrom_click would start, as playCommandLine tells it for Play.
    PlayCommandLine playFromCommandLine(const GameMap& map);
    // "Keep this project's saves apart": whether it can be used (else why not), and whether the
    // parameters hold the port's save-folder option with the project's own folder.
    struct SavesApartItem {
        bool usable;
        bool checked;
        // The option as it is added, or the reason it can't be used.
        std::string toolTip;
    };
    SavesApartItem savesApartItem();
    // Adds the option to the parameters, or removes exactly it when they hold it.
    void keepSavesApart_click();
    // A port that Play started has ended (launch/port_end.cpp): a failure is told with its last lines.
    void Port_Ended(const PortEnding& ending);

    // Shared services, as the commands use them
    std::string ProgramDirectory() const { return programDirectory_; }
    // A file placed in the program directory: the directory text, '/', the name.
    std::string programFile(const std::string& name) const;
    // A message box; no title given means the application title.
    int MsgBox(const std::string& prompt, int style = vbOKOnly, const std::string& title = {});
    int MsgBoxWithDetails(const std::string& prompt, int style, const std::string& title, const std::string& details);
    // The confirmed text, or none when the box was cancelled; no title given means the application title.
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title = {});
    // Shows loader; a cancel throws error 32755. A Save's answer gets DefaultExt when its name has
    // no dot. Without flag 8 a confirmed pick makes the chosen file's folder the working directory.
    // Without a start it opens where dialogStart says.
    void ShowOpen();
    void ShowOpen(const DialogStart& start);
    void ShowSave();
    // The one critical message for settings that could not be written: names each file and the reason.
    void reportWriteFailure(const VbError& error);
    void reportWriteFailures(const std::vector<VbError>& errors);

    // Called by Play after a port started, so that closing keeps the response file while any of
    // them may still read it.
    void rememberPort(long processId, std::string responseFile);
    // Removes what saves killed halfway left beside the settings files: the atomic replace's hidden
    // temporary files of the registry, the response file and every listed project file. Only for a
    // program that holds its folder, where no other copy can be saving.
    void removeLeftoverTemporaryFiles();

    // Whether the window shows the file that an entry or the IWAD field names as missing: its
    // stored path (or, without the quotes, its text) names no file. Empty text names none.
    bool namesMissingFile(std::string_view text) const;
    // The same for the executable field: no program that Play could start is found.
    bool namesMissingProgram(std::string_view field) const;

private:
    // What New puts back when it fails: the lists' lengths, and the project shown once a switch has begun.
    struct BeforeNew {
        int16_t projects;
        int16_t files;
        int16_t current;
        int16_t selection;
        std::string heading;
    };
    // New's steps (editing/project_commands.cpp)
    void askNewProjectName();
    int16_t askNewProjectFile();
    bool newProjectFileIsUsable(int16_t file);
    void switchToNewProject();
    void pickNewProjectPrograms(int16_t projectsBefore);
    void removeNewProject(int16_t projectsBefore);
    void rollBackNewProject(const BeforeNew& before, bool switched);

    void showDialog(bool save, const DialogStart& start);
    // The port that Play starts for the game, in the working directory; responseFile is false for
    // a port that gets the saved script's arguments instead of "@" and the response file. game is
    // the game as the port gets it: a Flatpak port's as its sandbox sees it (sandboxStart set).
    struct PlayStart {
        ProcessStart start;
        bool responseFile;
        Game game;
    };
    PlayStart playStart(const Game& game, const std::string& responseFile);
    // Play's steps for the game, for Play and "Play from" alike: the save points, the response
    // file, the save folder the parameters name, the start of the port.
    void playGame(const Game& game);
    PlayCommandLine playCommandLineOf(const Game& game);
    // The family of the port the executable field names, as Play finds the program.
    PortFamily portFamilyOf(const std::string& executableField);
    // The game "Play from" starts for the map; an unreachable map leaves its start options empty.
    Game playFromGame(const GameMap& map, MapStart& start);
    // The port's save-folder option and the project's own folder for it, or why there is none.
    struct SavesApart {
        std::string option;
        std::string folder;
        std::string unusable;
    };
    SavesApart savesApart(const std::string& executableField);
    // Makes the project's save folder when the parameters name it with the port's option.
    void makeSaveFolder(const Game& game);
    // For a Flatpak port (what the executable field starts), the game as its sandbox sees it,
    // granted its files and the response file unless that is empty (launch/flatpak_port.h); none
    // for any other port.
    std::optional<Game> sandboxedGameOf(const Game& game, const std::string& responseFile);
    // A picker's dialog for one file that must exist, opened near the file the field names or in
    // the first folder found, with the folders found in its sidebar; a cancel throws, and so does a
    // name a project can't keep, once the user has been told. The stored path of the file chosen.
    std::string pickFile(const char* filter, const char* title, std::string_view fieldFile,
                         std::vector<std::string> found);
    // The folder of the file a field names, when that file is there; empty otherwise.
    std::string folderOfExistingFile(std::string_view path) const;
    // Play's message for a port that isn't there, also Save to Batch's for an empty executable field.
    void showPortNotFound();
    // Shows the project that a load found (readProjectAt), or the load message.
    void loadProject(ProjectRead read);
    // Writes launch.ini from the project list; the first write after start-up could not read it keeps
    // a copy of it first (keepRegistryCopy).
    void writeRegistry();
    // Copies launch.ini as it is to launch.ini.bak (or the next free .bak.N) unless it is missing or
    // already holds the text; throws a write failure of launch.ini when no copy can be made.
    void keepRegistryCopy(const std::string& path, const std::string& text);
    void deleteLeftoverResponseFile();
    // Marks a project file whose content the window does not hold: no save writes over it before a
    // copy of it is kept.
    void keepCopyBeforeSaving(const std::string& name);

    Dialogs& dialogs_;
    System& system_;
    std::string programDirectory_;

    // A project file that failed to load for a reason other than being missing (or was refused
    // unread), that New reused with lists the window then emptied, or the built-in project's file
    // after start-up's failure path: no save writes over it until a copy of it is kept.
    std::string damagedProjectFile_;
    // launch.ini could not be read at start-up: it is the user's file all the same, so the next write
    // over it keeps a copy first, and none is written while the copy can't be made.
    bool registryToKeep_ = false;
    // The last switch could not save the project it was to leave, so it stayed on it: New and
    // Delete, which switch from inside, stop there.
    bool switchRefused_ = false;
    // The ports that Play started, so closing never deletes the response file under one.
    std::vector<long> portsReading_;
    std::string responseFileWritten_;
};

} // namespace kw
