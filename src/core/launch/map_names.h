#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw {

// The texts that name a project's maps, each read from the bytes of a lump or a patch file. A map
// is named by its marker in upper case ("MAP07", "E1M1"); the readers never fail: text they can't
// read gives no name.

// A map's name as a text names it: its marker and the name as written there.
struct MapNameText {
    std::string marker;
    std::string text;
    // A MAPINFO "lookup": text is the key of one of the game's strings, not the name itself.
    bool lookup = false;

    bool operator==(const MapNameText&) const = default;
};

// The levelname of each map block of a UMAPINFO lump ("MAP MAP07 { levelname = "Dead Simple" }"),
// in the lump's order. Keys are read in any letter case; // and /* */ comments are skipped.
std::vector<MapNameText> umapinfoNames(std::string_view text);

// The name of each map line of a MAPINFO or ZMAPINFO lump ("map MAP07 "Dead Simple"", the same
// followed by a { block }, or "map MAP07 lookup "HUSTR_7""), in the lump's order. Only a line at the
// top level counts, not a word inside another block; a Hexen map number ("map 7") is MAP07.
// ; // and /* */ comments are skipped.
std::vector<MapNameText> mapinfoNames(std::string_view text);

// The strings a DeHackEd patch sets in its BEX [STRINGS] sections, as key (in upper case) and
// value, in the patch's order: "KEY = value" lines, a value ending in a backslash going on in the
// next line. # lines are comments; a [SECTION] header or a line without "=" (a block such as
// "Thing 1") ends the section. The original form's Text blocks replace a string by its old text,
// which names no key, and give none.
std::vector<std::pair<std::string, std::string>> dehackedStrings(std::string_view text);

// The name a map is shown by, from the text a name source gives for it: valid UTF-8, control
// characters as spaces, trimmed, and without a leading label that would show a marker twice
// ("MAP07: Outer Storage Warehouse", "C1M1: Outer Prison", "level 7: dead simple"). Empty when
// nothing but a label or the marker itself is left.
std::string shownMapName(std::string_view marker, std::string_view text);

} // namespace kw
