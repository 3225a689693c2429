#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port_table.h"
#include "wad_maps.h"

namespace kw {

// How each port family is told where a game starts and where it keeps its saves, as their manual
// pages (and, for the ZDoom family, its documentation) give the options.

// How a family is told the map to start at.
enum class MapOption {
    Warp,    // -warp e m for ExMy, -warp m for MAPxx: a map is reached by its numbers alone
    Console, // +map NAME, a console command: any map by its marker
};

struct FamilyOptions {
    MapOption map;
    // Followed by the skill's number, 1 to 5.
    std::string_view skill;
    // Followed by the folder; empty for a family with no such option known.
    std::string_view saveFolder;
};

FamilyOptions familyOptions(PortFamily family);

// The skills by the game's names, 1 to 5; skill 0 gives the port no skill, so it starts at its own
// default. Empty for any other number.
inline constexpr int kHighestSkill = 5;
std::string_view skillName(int skill);
// What skill 0 is called where the skills are offered.
inline constexpr std::string_view kPortsDefaultSkill = "the port's default";

// The options that start the map at the skill for a port of the family, to come after the project's
// own parameters; or, when the family can't start that map so, why, in a sentence that names the
// port (by its file name). A map is unreachable where its marker has no number for -warp, where a
// console command would read its marker as more than a name, and where the parameters hold the map
// option or (with a skill chosen) the skill option already: the port would be told two.
struct MapStart {
    std::vector<std::string> options;
    std::string unreachable;
};
MapStart mapStart(PortFamily family, std::string_view portName, const GameMap& map, int skill,
                  std::string_view parameters);

// The menu's groups of maps: the whole list in one untitled group while it holds at most 32, else
// the maps of each episode together ("Episode 1") and the others in blocks of 32 titled by their
// first and last markers ("MAP01 – MAP32"); a group never holds more than 32.
inline constexpr size_t kMapsInOneMenu = 32;
struct MapGroup {
    std::string title;
    size_t first = 0;
    size_t count = 0;

    bool operator==(const MapGroup&) const = default;
};
std::vector<MapGroup> mapGroups(const std::vector<GameMap>& maps);

// A map as a menu lists it: its marker, and its name after two spaces when it has one.
std::string mapCaption(const GameMap& map);

// The save-folder option as it is added to the parameters: the option, a space, and the folder in
// double quotes, so that a folder with a space reaches the port as one word.
std::string saveFolderText(std::string_view option, std::string_view folder);

// Where the parameters, split into words as the port gets them, hold the option (in any letter case,
// as the ports compare) followed by the folder: the bytes from the option's first to the folder's
// last. None when they don't.
struct TextRange {
    size_t begin;
    size_t end;
};
std::optional<TextRange> findSaveFolder(std::string_view parameters, std::string_view option, std::string_view folder);

// Whether the text's last word runs on to its end inside double quotes that nothing closes: an
// option added after it would be part of that word.
bool endsInQuotes(std::string_view parameters);

// The parameters with the option added at their end, after a space when they hold any text.
std::string withSaveFolder(std::string_view parameters, std::string_view option, std::string_view folder);

// The parameters without the option that findSaveFolder finds and the one blank before it (or,
// at their start, after it), so that removing what withSaveFolder added gives the parameters back
// byte for byte; the parameters as they are when they don't hold it.
std::string withoutSaveFolder(std::string_view parameters, std::string_view option, std::string_view folder);

} // namespace kw
