// Play's context menu: "Play from" a map of the project at a skill, and a save folder of the
// project's own.
#include "base/paths.h"
#include "command_line.h"
#include "family_options.h"
#include "game.h"
#include "storage/own_files.h"
#include "storage/text_file.h"
#include "wad_maps.h"
#include "window/form1.h"

namespace kw {
namespace {

// Beside the settings files: one folder in it for each project file.
constexpr const char* kSavesFolder = "saves";

// A file of the game as the port finds it: a stored path without its quotes, a relative one from
// the folder the port starts in.
std::string portPath(const std::string& folder, std::string_view text)
{
    return pathFrom(folder, unquotedPath(text));
}

// The port's file name, as the reasons name it.
std::string portName(const std::string& executableField)
{
    return std::string(nameOfPath(portStart(executableField, {}).program));
}

} // namespace

Form1::PlayFromMaps Form1::playFromMaps()
{
    const Game game = currentGame();
    MapFiles files;
    files.iwad = portPath(workingDirectory, game.iwad);
    files.pwads.reserve(game.pwads.size());
    for (const auto& entry : game.pwads)
        files.pwads.push_back(portPath(workingDirectory, entry.text));
    files.patches.reserve(game.patches.size());
    for (const auto& entry : game.patches)
        files.patches.push_back(portPath(workingDirectory, entry.text));
    ProjectMaps found = listMaps(files);

    const PortFamily family = portFamilyOf(game.executable);
    const std::string port = portName(game.executable);
    PlayFromMaps result {.maps = {}, .groups = mapGroups(found.maps), .skipped = std::move(found.skipped)};
    result.maps.reserve(found.maps.size());
    for (GameMap& map : found.maps) {
        MapStart start = mapStart(family, port, map, playFromSkill, game.parameters);
        std::string caption = mapCaption(map);
        result.maps.push_back(
            {.map = std::move(map), .caption = std::move(caption), .unreachable = std::move(start.unreachable)});
    }
    return result;
}

Game Form1::playFromGame(const GameMap& map, MapStart& start)
{
    Game game = currentGame();
    start = mapStart(portFamilyOf(game.executable), portName(game.executable), map, playFromSkill, game.parameters);
    game.startOptions = start.options;
    return game;
}

void Form1::playFrom_click(const GameMap& map)
{
    MapStart start;
    const Game game = playFromGame(map, start);
    // The menu shows such a map disabled; the project may have changed since it was read.
    if (!start.unreachable.empty()) {
        MsgBox(start.unreachable, vbExclamation);
        return;
    }
    playGame(game);
}

Form1::PlayCommandLine Form1::playFromCommandLine(const GameMap& map)
{
    MapStart start;
    const Game game = playFromGame(map, start);
    if (!start.unreachable.empty())
        return {.startable = false, .commandLine = start.unreachable, .responseLines = {}};
    return playCommandLineOf(game);
}

Form1::SavesApart Form1::savesApart(const std::string& executableField)
{
    SavesApart saves;
    if (!hasCurrentProject()) {
        saves.unusable = "No project is current: choose one, or make a New one, for its saves to have a folder.";
        return saves;
    }
    if (executableField.empty()) {
        saves.unusable = "No Doom executable is chosen yet: choose one with the EXE button.";
        return saves;
    }
    const std::string_view option = familyOptions(portFamilyOf(executableField)).saveFolder;
    if (option.empty()) {
        saves.unusable = portName(executableField) +
                         " is no port whose option for a save folder is known (chocolate-doom, crispy-doom, woof, "
                         "dsda-doom and the ZDoom family are), so its saves stay where it keeps them.";
        return saves;
    }
    const std::string name = Combo2.List(CurrentProject);
    if (!projectFileNameFault(ProgramDirectory(), name, system_.ExecutablePath()).empty()) {
        saves.unusable =
            "This project's file name \"" + name + "\" names no project file, so no folder is named by it.";
        return saves;
    }
    saves.folder = joinPath(joinPath(ProgramDirectory(), kSavesFolder), name);
    // Between double quotes every byte but a double quote is part of the word.
    if (saves.folder.find('"') != std::string::npos) {
        saves.unusable = "The folder " + saves.folder +
                         " holds a double quote, so the parameters can't hand it to the port as one word.";
        saves.folder.clear();
        return saves;
    }
    saves.option = option;
    return saves;
}

Form1::SavesApartItem Form1::savesApartItem()
{
    const SavesApart saves = savesApart(exePath.Text);
    if (!saves.unusable.empty())
        return {.usable = false, .checked = false, .toolTip = saves.unusable};
    const std::string option = saveFolderText(saves.option, saves.folder);
    if (findSaveFolder(Text1.Text, saves.option, saves.folder))
        return {.usable = true,
                .checked = true,
                .toolTip = "The Additional Parameters hold " + option + ": unchecking removes it."};
    if (endsInQuotes(Text1.Text))
        return {.usable = false,
                .checked = false,
                .toolTip = "The Additional Parameters hold a double quote that nothing closes, so an option added "
                           "after it would be part of their last word: close it there first."};
    return {.usable = true, .checked = false, .toolTip = "Adds " + option + " to the Additional Parameters."};
}

void Form1::keepSavesApart_click()
{
    // The menu shows the item disabled where it would do nothing.
    const SavesApart saves = savesApart(exePath.Text);
    if (!saves.unusable.empty())
        return;
    if (findSaveFolder(Text1.Text, saves.option, saves.folder))
        Text1.Text = withoutSaveFolder(Text1.Text, saves.option, saves.folder);
    else if (!endsInQuotes(Text1.Text))
        Text1.Text = withSaveFolder(Text1.Text, saves.option, saves.folder);
}

void Form1::makeSaveFolder(const Game& game)
{
    const SavesApart saves = savesApart(game.executable);
    if (saves.unusable.empty() && findSaveFolder(game.parameters, saves.option, saves.folder))
        makeFolders(saves.folder);
}

} // namespace kw
