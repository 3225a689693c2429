// Play: the response file and the start of the port.
#include <algorithm>

#include "batch_line.h"
#include "command_line.h"
#include "family_options.h"
#include "flatpak_port.h"
#include "game.h"
#include "port_table.h"
#include "response_file.h"
#include "storage/text_file.h"
#include "window/form1.h"

namespace kw {

// Every failure ends Play at once; none passes without a word, and the port never starts on a
// project or response file that could not be written.
void Form1::play_click()
{
    playGame(currentGame());
}

void Form1::playGame(const Game& game)
{
    const std::string responseFile = programFile(kResponseFileName);
    const PlayStart play = playStart(game, responseFile);
    const ProcessStart& start = play.start;
    if (const auto failure = failureOf(isWriteFailure, [&] {
            SaveProject();
            replaceFile(responseFile, responseFileText(play.game));
        })) {
        reportWriteFailure(*failure);
        return;
    }
    if (const auto failure = failureOf(isWriteFailure, [&] { makeSaveFolder(game); })) {
        MsgBox("I couldn't make the folder for this project's saves.\r" + failure->path() + "\r" + failure->reason() +
                   "\rNothing was started.",
               vbCritical);
        return;
    }

    const bool flatpak = !play.game.sandboxStart.empty();
    long processId = 0;
    try {
        checkProgramPath(game.executable);
        processId = system_.Shell(start);
    } catch (const VbError& error) {
        // The system's reasons, and a path that would start another program.
        if (!isSystemFailure(error) && error.number() != errInvalidProperty)
            throw;
        if (error.number() == errFileNotFound && flatpak) {
            // The port is there; the program that starts it is not.
            MsgBox(play.game.sandboxStart.back() + " is a Flatpak app, which Play starts with the program " +
                       kFlatpakProgram + ", and " + kFlatpakProgram + " is not on your PATH.\r" +
                       "Install Flatpak to play it.",
                   vbCritical);
        } else if (error.number() == errFileNotFound) {
            showPortNotFound();
        } else if (error.number() == errArgumentsTooLong) {
            const size_t files = (game.iwad.empty() ? 0 : 1) + game.pwads.size() + game.patches.size();
            const std::string port = flatpak ? play.game.sandboxStart.back() : std::string(nameOfPath(start.program));
            MsgBox(port + " gets the project's files on its command line, and " + std::to_string(files) +
                       " files are more than the system allows there.\r" +
                       "Nothing was started: remove some PWADs or patches to play.",
                   vbCritical);
        } else {
            MsgBox("I couldn't start the Doom executable.\r" +
                       (error.path().empty() ? std::string() : error.path() + "\r") + error.reason(),
                   vbCritical);
        }
        return;
    }

    // Closing keeps the response file while this port may still read it.
    rememberPort(processId, responseFile);
    SaveSettings(ProjectSave::IfListSaved);
}

Form1::PlayStart Form1::playStart(const Game& game, const std::string& responseFile)
{
    PlayStart play {.start = portStart(game.executable, responseFile), .responseFile = true, .game = game};
    ProcessStart& start = play.start;
    // The ports that lose files from the response file get the saved script's words instead.
    play.responseFile = !takesArgumentList(system_, start.program, workingDirectory);
    if (std::optional<Game> sandboxed = sandboxedGameOf(game, play.responseFile ? responseFile : std::string())) {
        play.game = std::move(*sandboxed);
        if (play.responseFile) {
            // The sandbox's words, then the field's own words and the response file as it sees that.
            ProcessStart inside = portStart(game.executable, sandboxPath(responseFile));
            const std::vector<std::string>& words = play.game.sandboxStart;
            start.program = words.front();
            start.arguments.assign(words.begin() + 1, words.end());
            start.arguments.insert(start.arguments.end(), inside.arguments.begin(), inside.arguments.end());
        }
    }
    if (!play.responseFile) {
        std::vector<std::string> words = batchArguments(play.game);
        start.program = words.empty() ? std::string() : std::move(words.front());
        if (!words.empty())
            words.erase(words.begin());
        start.arguments = std::move(words);
    }
    start.workingDirectory = workingDirectory;
    return play;
}

std::optional<Game> Form1::sandboxedGameOf(const Game& game, const std::string& responseFile)
{
    const std::optional<FlatpakApp> app = flatpakApp(system_, portStart(game.executable, {}).program, workingDirectory);
    if (!app)
        return std::nullopt;
    // The port writes its saves into the project's save folder, when the parameters name it.
    const SavesApart saves = savesApart(game.executable);
    const bool savesNamed = saves.unusable.empty() && findSaveFolder(game.parameters, saves.option, saves.folder);
    return sandboxedGame(game, *app, system_.EnvironmentVariable("HOME").value_or(""), workingDirectory, responseFile,
                         savesNamed ? saves.folder : std::string());
}

Form1::PlayCommandLine Form1::playCommandLine()
{
    return playCommandLineOf(currentGame());
}

Form1::PlayCommandLine Form1::playCommandLineOf(const Game& game)
{
    if (game.executable.empty())
        return {.startable = false,
                .commandLine = "No Doom executable is chosen yet: choose one with the EXE button.",
                .responseLines = {}};
    try {
        checkProgramPath(game.executable);
    } catch (const VbError& error) {
        return {.startable = false, .commandLine = "Play would start nothing: " + error.reason(), .responseLines = {}};
    }
    const PlayStart play = playStart(game, programFile(kResponseFileName));
    PlayCommandLine line {.startable = true, .commandLine = commandLineText(play.start), .responseLines = {}};
    if (play.responseFile) {
        // The lines Play would write, each ended by a line feed instead of CR LF.
        const std::string text = responseFileText(play.game);
        std::string& lines = line.responseLines;
        lines.reserve(text.size());
        for (size_t from = 0; from < text.size();) {
            const size_t end = std::min(text.find(kLineEnd, from), text.size());
            lines.append(text, from, end - from);
            lines += '\n';
            from = end + kLineEnd.size();
        }
    }
    return line;
}

void Form1::copyCommandLine_click()
{
    const PlayCommandLine line = playCommandLine();
    if (line.startable)
        dialogs_.SetClipboardText(line.commandLine);
}

PortFamily Form1::portFamilyOf(const std::string& executableField)
{
    return portFamily(system_, portStart(executableField, {}).program, workingDirectory);
}

void Form1::showPortNotFound()
{
    MsgBox("I couldn't find the Doom executable.\rTry using the browse button to find it.");
}

} // namespace kw
