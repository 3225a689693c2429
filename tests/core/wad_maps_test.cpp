#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>

#include "base/errors.h"
#include "launch/map_names.h"
#include "launch/wad_maps.h"
#include "support/fixture.h"
#include "support/wad_builder.h"

namespace kw {

void PrintTo(const GameMap& map, std::ostream* out)
{
    static const char* const kForms[] = {"ExMy", "MAPxx", "named"};
    static const char* const kSources[] = {"none", "DeHackEd", "MAPINFO", "UMAPINFO"};
    *out << map.marker << " (" << kForms[static_cast<int>(map.form)] << " " << map.episode << "/" << map.number
         << ") \"" << map.name << "\" from " << kSources[static_cast<int>(map.nameSource)] << ", in " << map.file;
}

void PrintTo(const MapNameText& name, std::ostream* out)
{
    *out << name.marker << (name.lookup ? " lookup " : " ") << ::testing::PrintToString(name.text);
}

namespace test {
namespace {

using Files = std::map<std::string, std::string>;

// Files in memory by path; a path not there is missing, as the system says it.
OpenGameFile memoryFiles(const Files& files)
{
    return [&files](const std::string& path) {
        const auto found = files.find(path);
        if (found == files.end())
            throw VbError(errFileNotFound, "No such file or directory", path);
        return gameFileOf(found->second);
    };
}

GameMap gameMap(std::string marker, MapForm form, int episode, int number, std::string file)
{
    GameMap map;
    map.marker = std::move(marker);
    map.form = form;
    map.episode = episode;
    map.number = number;
    map.file = std::move(file);
    return map;
}

::testing::AssertionResult holds(const std::string& text, const std::string& part)
{
    if (text.find(part) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" does not hold \"" << part << "\"";
}

std::vector<std::string> markers(const ProjectMaps& result)
{
    std::vector<std::string> found;
    for (const GameMap& map : result.maps)
        found.push_back(map.marker);
    return found;
}

// A DeHackEd patch that sets strings, one "KEY = value" line each.
std::string bex(const std::string& lines)
{
    return "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n[STRINGS]\n" + lines + "\n";
}

} // namespace

// Catches maps of either form missed or out of game order (in the order of their files, or
// MAP100 before MAP11 and E1M10 before E1M2 as text sorts them), a map in the text form missed,
// and a marker given the wrong form or numbers: one that -warp can't reach (MAP001, E01M1, MAP00)
// is reached by its name alone.
TEST(WadMaps, MapsOfBothFormsInGameOrder)
{
    const Files files = {
        {"/doom/doom2.wad", WadBuilder("IWAD").classicMap("MAP11").classicMap("MAP01").classicMap("MAP03").bytes()},
        {"/maps/mixed.wad", WadBuilder()
                                .classicMap("E2M1")
                                .textMap("MAP02")
                                .classicMap("E1M10")
                                .textMap("START")
                                .classicMap("E1M2")
                                .classicMap("MAP100")
                                .classicMap("ARENA")
                                .classicMap("MAP001")
                                .classicMap("E01M1")
                                .classicMap("MAP00")
                                .bytes()},
    };
    const ProjectMaps result = listMaps({"/doom/doom2.wad", {"/maps/mixed.wad"}, {}}, memoryFiles(files));
    const std::string iwad = "/doom/doom2.wad";
    const std::string pwad = "/maps/mixed.wad";
    const std::vector<GameMap> expected = {
        gameMap("MAP01", MapForm::Numbered, 0, 1, iwad),    gameMap("MAP02", MapForm::Numbered, 0, 2, pwad),
        gameMap("MAP03", MapForm::Numbered, 0, 3, iwad),    gameMap("MAP11", MapForm::Numbered, 0, 11, iwad),
        gameMap("MAP100", MapForm::Numbered, 0, 100, pwad), gameMap("E1M2", MapForm::Episode, 1, 2, pwad),
        gameMap("E1M10", MapForm::Episode, 1, 10, pwad),    gameMap("E2M1", MapForm::Episode, 2, 1, pwad),
        gameMap("START", MapForm::Named, 0, 0, pwad),       gameMap("ARENA", MapForm::Named, 0, 0, pwad),
        gameMap("MAP001", MapForm::Named, 0, 0, pwad),      gameMap("E01M1", MapForm::Named, 0, 0, pwad),
        gameMap("MAP00", MapForm::Named, 0, 0, pwad),
    };
    EXPECT_EQ(result.maps, expected);
    EXPECT_TRUE(result.skipped.empty());
}

// Catches a replaced map listed twice, or with the file that first had it rather than the one the
// port takes it from (the last), and a marker in lower case taken for another map.
TEST(WadMaps, AMapALaterFileReplacesIsListedOnceWithThatFile)
{
    const Files files = {
        {"doom2.wad", WadBuilder("IWAD").classicMap("MAP01").classicMap("MAP02").classicMap("MAP03").bytes()},
        {"a.wad", WadBuilder().classicMap("MAP02").classicMap("map03").bytes()},
        {"b.wad", WadBuilder().textMap("MAP02").classicMap("MAP02").bytes()},
    };
    const ProjectMaps result = listMaps({"doom2.wad", {"a.wad", "b.wad"}, {}}, memoryFiles(files));
    EXPECT_EQ(result.maps, (std::vector<GameMap> {
                               gameMap("MAP01", MapForm::Numbered, 0, 1, "doom2.wad"),
                               gameMap("MAP02", MapForm::Numbered, 0, 2, "b.wad"),
                               gameMap("MAP03", MapForm::Numbered, 0, 3, "a.wad"),
                           }));
}

// Catches a lump taken for a map's marker that no port could start: a MAPxx lump of other bytes,
// a marker with no lumps after it, the GL nodes' own marker, the free-named lumps inside a map in
// the text form, a map lump itself, and names no port name can hold; and a Hexen map missed.
TEST(WadMaps, OnlyMarkersFollowedByMapLumpsAreMaps)
{
    const struct {
        const char* what;
        WadBuilder wad;
        std::vector<std::string> expected;
    } cases[] = {
        {"a MAPxx lump of other bytes", WadBuilder().lump("MAP05", "MUS\x1a").lump("DSPISTOL", "x"), {}},
        {"a marker as the last lump", WadBuilder().classicMap("MAP01").lump("MAP05"), {"MAP01"}},
        {"GL nodes' marker",
         WadBuilder().classicMap("MAP01").lump("GL_MAP01").lump("GL_VERT", "v").lump("GL_SEGS", "s"),
         {"MAP01"}},
        {"lumps inside a map in the text form",
         WadBuilder()
             .lump("MAP01")
             .lump("TEXTMAP", "t")
             .lump("ZNODES", "z")
             .lump("REJECT")
             .lump("BLOCKMAP", "b")
             .lump("ENDMAP")
             .classicMap("MAP02"),
         {"MAP01", "MAP02"}},
        {"a text form without ENDMAP",
         WadBuilder().lump("MAP01").lump("TEXTMAP", "t").classicMap("MAP02"),
         {"MAP01", "MAP02"}},
        {"names with a space or a control byte",
         WadBuilder().lump("MY MAP").lump("THINGS", "t").lump("A\x01").lump("THINGS", "t"),
         {}},
        {"a Hexen map under a name of its own",
         WadBuilder()
             .lump("WINNOW")
             .lump("THINGS", "t")
             .lump("LINEDEFS", "l")
             .lump("BEHAVIOR", "b")
             .lump("SCRIPTS", "s")
             .classicMap("MAP02"),
         {"WINNOW", "MAP02"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Files files = {{"case.wad", c.wad.bytes()}};
        const ProjectMaps result = listMaps({"", {"case.wad"}, {}}, memoryFiles(files));
        EXPECT_EQ(markers(result), c.expected);
        EXPECT_TRUE(result.skipped.empty());
    }
}

// Catches a name taken from the wrong source or file, by the order of precedence: UMAPINFO over
// MAPINFO (and a file's ZMAPINFO over its MAPINFO) over DeHackEd strings; within a source the
// last file, the project's patches after the WADs' DEHACKED lumps; a MAPINFO lookup of a string;
// Final Doom's own strings for its IWADs only; a label repeating the marker shown twice.
TEST(WadMaps, NamesComeFromTheStrongestSourceAndTheLastFile)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> wads; // the IWAD first
        std::vector<std::pair<std::string, std::string>> patches;
        std::string marker;
        std::string name;
        MapNameSource source;
    };
    const auto iwad = [](const char* marker = "MAP01") { return WadBuilder("IWAD").classicMap(marker); };
    const Case cases[] = {
        {"no source names it", {{"doom2.wad", iwad().bytes()}}, {}, "MAP01", "", MapNameSource::None},
        {"the IWAD's DEHACKED lump, its label taken off",
         {{"freedoom2.wad", iwad().lump("DEHACKED", bex("HUSTR_1 = MAP01: Hydroelectric Plant")).bytes()}},
         {},
         "MAP01",
         "Hydroelectric Plant",
         MapNameSource::DeHackEd},
        {"an ExMy map's string",
         {{"freedoom1.wad", iwad("E1M1").lump("DEHACKED", bex("HUSTR_E1M1 = C1M1: Outer Prison")).bytes()}},
         {},
         "E1M1",
         "Outer Prison",
         MapNameSource::DeHackEd},
        {"a patch of the project",
         {{"doom2.wad", iwad().bytes()}},
         {{"names.deh", bex("HUSTR_1 = Underhalls")}},
         "MAP01",
         "Underhalls",
         MapNameSource::DeHackEd},
        {"a patch over the WADs' lumps",
         {{"doom2.wad", iwad().lump("DEHACKED", bex("HUSTR_1 = Lump")).bytes()},
          {"a.wad", WadBuilder().lump("DEHACKED", bex("HUSTR_1 = PWAD lump")).bytes()}},
         {{"names.deh", bex("HUSTR_1 = Patch")}},
         "MAP01",
         "Patch",
         MapNameSource::DeHackEd},
        {"a later PWAD's lump over the IWAD's",
         {{"doom2.wad", iwad().lump("DEHACKED", bex("HUSTR_1 = IWAD")).bytes()},
          {"a.wad", WadBuilder().lump("DEHACKED", bex("HUSTR_1 = PWAD")).bytes()}},
         {},
         "MAP01",
         "PWAD",
         MapNameSource::DeHackEd},
        {"MAPINFO over a later patch",
         {{"doom2.wad", iwad().bytes()}, {"a.wad", WadBuilder().lump("MAPINFO", "map MAP01 \"Mapinfo\"").bytes()}},
         {{"names.deh", bex("HUSTR_1 = Patch")}},
         "MAP01",
         "Mapinfo",
         MapNameSource::Mapinfo},
        {"a file's ZMAPINFO over its MAPINFO",
         {{"doom2.wad", iwad().bytes()},
          {"a.wad", WadBuilder()
                        .lump("ZMAPINFO", "map MAP01 \"New\" { next = \"MAP02\" }")
                        .lump("MAPINFO", "map MAP01 \"Old\"")
                        .bytes()}},
         {},
         "MAP01",
         "New",
         MapNameSource::Mapinfo},
        {"a later file's MAPINFO over an earlier one's",
         {{"doom2.wad", iwad().bytes()},
          {"a.wad", WadBuilder().lump("MAPINFO", "map MAP01 \"First\"").bytes()},
          {"b.wad", WadBuilder().lump("MAPINFO", "map MAP01 \"Second\"").bytes()}},
         {},
         "MAP01",
         "Second",
         MapNameSource::Mapinfo},
        {"UMAPINFO over MAPINFO and DeHackEd",
         {{"doom2.wad", iwad().bytes()},
          {"a.wad", WadBuilder()
                        .lump("DEHACKED", bex("HUSTR_1 = Deh"))
                        .lump("UMAPINFO", "map MAP01 { levelname = \"Umapinfo\" }")
                        .lump("MAPINFO", "map MAP01 \"Mapinfo\"")
                        .bytes()}},
         {},
         "MAP01",
         "Umapinfo",
         MapNameSource::Umapinfo},
        {"an earlier file's UMAPINFO over a later file's MAPINFO",
         {{"doom2.wad", iwad().bytes()},
          {"a.wad", WadBuilder().lump("UMAPINFO", "MAP MAP01 { levelname = \"Earlier\" }").bytes()},
          {"b.wad", WadBuilder().classicMap("MAP01").lump("MAPINFO", "map MAP01 \"Later\"").bytes()}},
         {},
         "MAP01",
         "Earlier",
         MapNameSource::Umapinfo},
        {"a MAPINFO lookup of a DeHackEd string",
         {{"doom2.wad", iwad().bytes()},
          {"a.wad", WadBuilder()
                        .lump("MAPINFO", "map MAP01 lookup \"MYNAME\"")
                        .lump("DEHACKED", bex("MYNAME = Looked Up\nHUSTR_1 = Stock"))
                        .bytes()}},
         {},
         "MAP01",
         "Looked Up",
         MapNameSource::Mapinfo},
        {"a lookup of a string not read: DeHackEd's own",
         {{"doom2.wad", iwad().bytes()},
          {"a.wad", WadBuilder()
                        .lump("MAPINFO", "map MAP01 lookup \"LANGUAGE_ONLY\"")
                        .lump("DEHACKED", bex("HUSTR_1 = Stock"))
                        .bytes()}},
         {},
         "MAP01",
         "Stock",
         MapNameSource::DeHackEd},
        {"a Hexen map number in MAPINFO",
         {{"hexen.wad", iwad().lump("MAPINFO", "map 1 \"Winnowing Hall\"\nwarptrans 1").bytes()}},
         {},
         "MAP01",
         "Winnowing Hall",
         MapNameSource::Mapinfo},
        {"Plutonia's strings for plutonia.wad",
         {{"/doom/plutonia.wad", iwad().bytes()}},
         {{"names.deh", bex("HUSTR_1 = Doom II's\nPHUSTR_1 = Congo\nTHUSTR_1 = TNT's")}},
         "MAP01",
         "Congo",
         MapNameSource::DeHackEd},
        {"TNT's strings for TNT.WAD",
         {{"/doom/TNT.WAD", iwad().bytes()}},
         {{"names.deh", bex("HUSTR_1 = Doom II's\nPHUSTR_1 = Plutonia's\nTHUSTR_1 = System Control")}},
         "MAP01",
         "System Control",
         MapNameSource::DeHackEd},
        {"Doom II's strings for any other IWAD (freedoom's PHUSTR_n are placeholders)",
         {{"freedoom2.wad", iwad().lump("DEHACKED", bex("HUSTR_1 = MAP01: Hydro\nPHUSTR_1 = MAP01")).bytes()}},
         {},
         "MAP01",
         "Hydro",
         MapNameSource::DeHackEd},
        {"no string past the ports' table of names",
         {{"doom2.wad", iwad("MAP33").lump("DEHACKED", bex("HUSTR_33 = Betray")).bytes()}},
         {},
         "MAP33",
         "",
         MapNameSource::None},
        {"a UMAPINFO name that is the marker alone",
         {{"doom2.wad", iwad()
                            .lump("UMAPINFO", "map MAP01 { levelname = \"MAP01\" }")
                            .lump("DEHACKED", bex("HUSTR_1 = Deh"))
                            .bytes()}},
         {},
         "MAP01",
         "",
         MapNameSource::Umapinfo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        MapFiles order;
        for (const auto& [path, bytes] : c.wads) {
            files[path] = bytes;
            if (order.iwad.empty())
                order.iwad = path;
            else
                order.pwads.push_back(path);
        }
        for (const auto& [path, bytes] : c.patches) {
            files[path] = bytes;
            order.patches.push_back(path);
        }
        const ProjectMaps result = listMaps(order, memoryFiles(files));
        ASSERT_EQ(result.maps.size(), 1u);
        EXPECT_EQ(result.maps[0].marker, c.marker);
        EXPECT_EQ(result.maps[0].name, c.name);
        EXPECT_EQ(result.maps[0].nameSource, c.source);
        EXPECT_TRUE(result.skipped.empty());
    }
}

// Catches a label left in front of a name (the marker shown twice), or a name of its own taken for
// a label; and text a menu can't show (bytes that are not UTF-8, line breaks, tabs) passed on.
TEST(MapNames, ShownNameWithoutALabelOfItsOwn)
{
    const struct {
        const char* marker;
        const char* text;
        const char* expected;
    } cases[] = {
        {"MAP07", "MAP07: Outer Storage Warehouse", "Outer Storage Warehouse"},
        {"E1M1", "C1M1: Outer Prison", "Outer Prison"},
        {"MAP07", "level 7: dead simple", "dead simple"},
        {"MAP07", "Level 7:Dead Simple", "Dead Simple"},
        {"START", "start: The Hub", "The Hub"},
        {"MAP07", "MAP07", ""},
        {"MAP07", "map07", ""},
        {"MAP01", "MAP01:", ""},
        {"MAP01", "E1M1", ""},
        {"MAP01", "Chapter1: The Fall", "Chapter1: The Fall"},
        {"MAP01", "Area 51: Breach", "Area 51: Breach"},
        {"MAP01", "The Fall: Part 2", "The Fall: Part 2"},
        {"MAP01", "Levels 7: x", "Levels 7: x"},
        {"MAP01", "  Spaced\tout\r\n", "Spaced out"},
        {"MAP01", "Two\nLines", "Two Lines"},
        {"MAP01", "Bad \xff byte", "Bad \xef\xbf\xbd byte"},
        {"MAP01", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shownMapName(c.marker, c.text), c.expected);
    }
}

// Catches strings lost or invented by the DeHackEd reader: a continued value whose next line
// ends the section, lines outside [STRINGS] taken, a block header not ending it, a comment or a
// field line taken for a string, CR LF line ends kept in the value.
TEST(MapNames, DehackedStringsOfTheStringsSections)
{
    using Strings = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        const char* text;
        Strings expected;
    } cases[] = {
        {"keys in any case, with or without spaces",
         "[STRINGS]\nHUSTR_1 = One\nhustr_2=Two\n",
         {{"HUSTR_1", "One"}, {"HUSTR_2", "Two"}}},
        {"CR LF and comments", "[strings]\r\n# HUSTR_9 = No\r\nHUSTR_1 = One\r\n", {{"HUSTR_1", "One"}}},
        {"a value going on in the next line",
         "[STRINGS]\nNIGHTMARE = first\\n\\\n   \"second,\" line\nHUSTR_1 = One\n",
         {{"NIGHTMARE", "first\n\"second,\" line"}, {"HUSTR_1", "One"}}},
        {"only the [STRINGS] sections",
         "Doom version = 19\nHUSTR_1 = No\n[STRINGS]\nHUSTR_2 = Yes\n[PARS]\npar 1 30\nHUSTR_3 = "
         "No\n[STRINGS]\nHUSTR_4 = "
         "Yes\n",
         {{"HUSTR_2", "Yes"}, {"HUSTR_4", "Yes"}}},
        {"a block header ends the section",
         "[STRINGS]\nHUSTR_1 = Yes\nThing 1 (Zombie)\nHit points = 20\n",
         {{"HUSTR_1", "Yes"}}},
        {"blank lines inside the section",
         "[STRINGS]\nHUSTR_1 = A\n\nHUSTR_2 = B",
         {{"HUSTR_1", "A"}, {"HUSTR_2", "B"}}},
        {"a key with a space is no string", "[STRINGS]\nBad key = x\nHUSTR_1 = A\n", {{"HUSTR_1", "A"}}},
        {"an original Text block gives none", "Text 17 11\nlevel 1: entrywayThe Gate\n", {}},
        {"a value continued at the end of the text", "[STRINGS]\nHUSTR_1 = A\\", {{"HUSTR_1", "A"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dehackedStrings(c.text), c.expected);
    }
}

// Catches a levelname lost or taken from outside its map block, comments not skipped (or skipped
// inside a string), escapes left in, and text cut short at its end read past.
TEST(MapNames, UmapinfoLevelNames)
{
    const struct {
        const char* what;
        const char* text;
        std::vector<MapNameText> expected;
    } cases[] = {
        {"a map block", "MAP MAP01\n{\n  levelname = \"Entryway\"\n  label = \"E1\"\n}\n", {{"MAP01", "Entryway"}}},
        {"keys in any case, comments",
         "// map MAP09 { levelname = \"No\" }\nmap map02 {\n LevelName = \"Under // halls\" /* x */\n}\n",
         {{"MAP02", "Under // halls"}}},
        {"escapes", "map E1M1 { levelname = \"Say \\\"hi\\\"\" }", {{"E1M1", "Say \"hi\""}}},
        {"a levelname outside a map block", "levelname = \"Stray\"\nmap MAP03 { next = \"MAP04\" }", {}},
        {"two blocks of one map, in order",
         "map MAP01 { levelname = \"A\" }\nmap MAP01 { levelname = \"B\" }",
         {{"MAP01", "A"}, {"MAP01", "B"}}},
        {"a value that is no string", "map MAP01 { levelname = clear }", {}},
        {"a string left open", "map MAP01 { levelname = \"Open", {{"MAP01", "Open"}}},
        {"a comment left open", "map MAP01 { /* levelname = \"No\" }", {}},
        {"an empty map name", "map \"\" { levelname = \"Nothing\" }", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(umapinfoNames(c.text), c.expected);
    }
}

// Catches a map line of either MAPINFO form missed, a property or a word inside a block taken for
// one, a lookup taken for the name itself, Hexen's map numbers not read, and comments taken.
TEST(MapNames, MapinfoMapLines)
{
    const struct {
        const char* what;
        const char* text;
        std::vector<MapNameText> expected;
    } cases[] = {
        {"the old form",
         "map MAP01 \"Entryway\"\nnext MAP02\nsky1 SKY1 0\n\nmap MAP02 \"Underhalls\"\n",
         {{"MAP01", "Entryway"}, {"MAP02", "Underhalls"}}},
        {"the new form", "map MAP01 \"Entryway\"\n{\n  next = \"MAP02\"\n}\n", {{"MAP01", "Entryway"}}},
        {"a lookup", "map e1m1 lookup \"HUSTR_E1M1\" { }", {{"E1M1", "HUSTR_E1M1", true}}},
        {"Hexen's map numbers",
         "map 1 \"Winnowing Hall\"\nmap 40 \"Seven Portals\"",
         {{"MAP01", "Winnowing Hall"}, {"MAP40", "Seven Portals"}}},
        {"comments",
         "; map MAP09 \"No\"\n// map MAP08 \"No\"\nmap MAP07 \"Dead Simple\" ; comment",
         {{"MAP07", "Dead Simple"}}},
        {"a map line inside another block", "gameinfo { map MAP05 \"No\" }\nmap MAP06 \"Yes\"", {{"MAP06", "Yes"}}},
        {"no name", "map MAP01 { levelname = \"x\" }", {}},
        {"an empty map name or lookup key", "map \"\" \"Nothing\"\nmap MAP01 lookup \"\"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mapinfoNames(c.text), c.expected);
    }
}

// Catches a damaged file that crashes the reader, is read anyway (its maps listed although the
// port would fail on it), or stops the files after it from being read; and an empty PWAD, or an
// empty lump whose offset means nothing, taken for damage.
TEST(WadMaps, AMissingShortOrDamagedFileIsSkippedAndNamed)
{
    const std::string good = WadBuilder().classicMap("MAP03").bytes();
    const std::string tooLarge = WadBuilder().classicMap("MAP03").lump("DEHACKED", std::string(17 << 20, '#')).bytes();
    const auto withHeader = [&good](uint32_t count, uint32_t offset) {
        return wadHeader("PWAD", count, offset) + good.substr(12);
    };
    const struct {
        const char* what;
        std::optional<std::string> bytes; // none: missing
        const char* reason;               // empty: not skipped
    } cases[] = {
        {"a directory cut short", good.substr(0, good.size() - 8), "past the end of the file"},
        {"a directory offset past the end", withHeader(11, static_cast<uint32_t>(good.size())),
         "past the end of the file"},
        {"a directory of 1,000,001 entries", withHeader(1'000'001, 12), "claims 1000001 entries, more than 1,000,000"},
        {"1,000,000 entries in a short file", withHeader(1'000'000, 12), "past the end of the file"},
        {"a lump past the end", wadHeader("PWAD", 2, 12) + wadEntry(0, 0, "MAP03") + wadEntry(12, 1000, "THINGS"),
         "lump THINGS lies past the end"},
        {"a lump whose end passes 4 GiB",
         wadHeader("PWAD", 2, 12) + wadEntry(0, 0, "MAP03") + wadEntry(0xFFFFFFF0u, 0x20, "THINGS"),
         "lump THINGS lies past the end"},
        {"a name lump over 16 MiB", tooLarge, "DEHACKED lump is larger than 16 MiB"},
        {"a file that is not a WAD", bex("HUSTR_1 = x"), "not a WAD"},
        {"fewer than 12 bytes", std::string("PWAD\x01\0\0\0", 8), "too short"},
        {"an empty file", std::string(), "too short"},
        {"a missing file", std::nullopt, "No such file or directory"},
        {"an empty PWAD", WadBuilder().bytes(), ""},
        {"an empty name lump placed past the end", wadHeader("PWAD", 1, 12) + wadEntry(0xFFFFFF00u, 0, "DEHACKED"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files files = {
            {"doom2.wad", WadBuilder("IWAD").classicMap("MAP01").bytes()},
            {"after.wad", WadBuilder().classicMap("MAP02").bytes()},
        };
        if (c.bytes)
            files["case.wad"] = *c.bytes;
        const ProjectMaps result = listMaps({"doom2.wad", {"case.wad", "after.wad"}, {}}, memoryFiles(files));
        EXPECT_EQ(markers(result), (std::vector<std::string> {"MAP01", "MAP02"}));
        if (*c.reason == '\0') {
            EXPECT_TRUE(result.skipped.empty());
            continue;
        }
        ASSERT_EQ(result.skipped.size(), 1u);
        EXPECT_EQ(result.skipped[0].file, "case.wad");
        EXPECT_TRUE(holds(result.skipped[0].reason, c.reason));
    }
}

// Catches a skipped IWAD or patch that stops the rest, the skipped files out of load order, and a
// patch read whatever its size.
TEST(WadMaps, SkippedFilesInLoadOrderAndTheRestListed)
{
    const Files files = {
        {"a.wad", WadBuilder().classicMap("MAP01").lump("DEHACKED", bex("HUSTR_1 = From a")).bytes()},
        {"b.wad", "PK\x03\x04 a zip"},
        {"huge.deh", std::string(17 << 20, '#')},
        {"fix.deh", bex("HUSTR_1 = From the patch")},
    };
    const ProjectMaps result = listMaps(
        {"gone.wad", {"a.wad", "b.wad", "", "gone too.wad"}, {"huge.deh", "fix.deh", "gone.deh"}}, memoryFiles(files));
    ASSERT_EQ(result.maps.size(), 1u);
    EXPECT_EQ(result.maps[0].name, "From the patch");
    std::vector<std::string> skipped;
    for (const SkippedFile& file : result.skipped)
        skipped.push_back(file.file);
    EXPECT_EQ(skipped, (std::vector<std::string> {"gone.wad", "b.wad", "gone too.wad", "huge.deh", "gone.deh"}));
    EXPECT_TRUE(holds(result.skipped[3].reason, "larger than 16 MiB"));
}

namespace {

// A file of any size, zeros but for the bytes placed in it, that keeps every read asked of it.
class PlacedFile : public GameFileBytes {
public:
    PlacedFile(uint64_t size, std::vector<std::pair<uint64_t, std::string>> placed,
               std::vector<std::pair<uint64_t, size_t>>& reads)
        : size_(size), placed_(std::move(placed)), reads_(reads)
    {}
    uint64_t size() const override { return size_; }
    std::string read(uint64_t offset, size_t size) override
    {
        reads_.emplace_back(offset, size);
        std::string bytes(size, '\0');
        for (const auto& [at, placed] : placed_) {
            for (size_t i = 0; i < placed.size(); ++i) {
                if (at + i >= offset && at + i < offset + size)
                    bytes[at + i - offset] = placed[i];
            }
        }
        return bytes;
    }

private:
    uint64_t size_;
    std::vector<std::pair<uint64_t, std::string>> placed_;
    std::vector<std::pair<uint64_t, size_t>>& reads_;
};

} // namespace

// Catches a reader that reads a whole WAD, or its map lumps, to list its maps: of a 2 GiB WAD only
// the header, the directory and the name lump are asked for.
TEST(WadMaps, OfAWadOnlyTheDirectoryAndTheNameLumpsAreRead)
{
    constexpr uint64_t kSize = 2ULL << 30;
    constexpr uint32_t kDirectory = 0x7FFF0000u;
    constexpr uint32_t kDehacked = 0x7FF00000u;
    const std::string names = bex("HUSTR_1 = Far Away");
    std::string directory = wadEntry(0, 0, "MAP01") + wadEntry(12, 1u << 30, "THINGS") +
                            wadEntry((1u << 30) + 12, 1u << 29, "LINEDEFS") +
                            wadEntry(kDehacked, static_cast<uint32_t>(names.size()), "DEHACKED");
    std::vector<std::pair<uint64_t, size_t>> reads;
    const OpenGameFile open = [&](const std::string&) {
        return std::make_unique<PlacedFile>(kSize,
                                            std::vector<std::pair<uint64_t, std::string>> {
                                                {0, wadHeader("IWAD", 4, kDirectory)},
                                                {kDirectory, directory},
                                                {kDehacked, names},
                                            },
                                            reads);
    };
    const ProjectMaps result = listMaps({"big.wad", {}, {}}, open);
    ASSERT_EQ(result.maps.size(), 1u);
    EXPECT_EQ(result.maps[0].name, "Far Away");
    EXPECT_EQ(reads, (std::vector<std::pair<uint64_t, size_t>> {{0, 12}, {kDirectory, 64}, {kDehacked, names.size()}}));
}

// Catches the files on disk read otherwise than the bytes in memory are: offsets past 2 GiB in a
// sparse WAD, a patch, and a missing file, a folder or a FIFO (which would hang an open that waits
// for a writer) in the lists.
TEST(WadMaps, FilesOnDisk)
{
    TempDir dir;
    const std::string big = dir.file("big.wad");
    {
        constexpr off_t kDirectory = 0x7FFF0000;
        const std::string start = wadHeader("PWAD", 3, static_cast<uint32_t>(kDirectory)) + "thingsxx";
        const std::string directory = wadEntry(0, 0, "E1M1") + wadEntry(12, 8, "THINGS") + wadEntry(0, 0, "ENDMAP");
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, (2LL << 30) + 4096), 0);
        ASSERT_EQ(::pwrite(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
        ASSERT_EQ(::pwrite(fd, directory.data(), directory.size(), kDirectory), static_cast<ssize_t>(directory.size()));
        ::close(fd);
    }
    writeBytes(dir.file("names.deh"), bex("HUSTR_E1M1 = E1M1: Hangar"));
    ::mkdir(dir.file("folder.wad").c_str(), 0755);
    ASSERT_EQ(::mkfifo(dir.file("fifo.wad").c_str(), 0644), 0);

    const ProjectMaps result = listMaps(
        {big, {dir.file("missing.wad"), dir.file("folder.wad"), dir.file("fifo.wad")}, {dir.file("names.deh")}});
    GameMap expected = gameMap("E1M1", MapForm::Episode, 1, 1, big);
    expected.name = "Hangar";
    expected.nameSource = MapNameSource::DeHackEd;
    EXPECT_EQ(result.maps, std::vector<GameMap> {expected});
    EXPECT_EQ(result.skipped, (std::vector<SkippedFile> {
                                  {dir.file("missing.wad"), "No such file or directory"},
                                  {dir.file("folder.wad"), "It is a folder, not a file."},
                                  {dir.file("fifo.wad"), "It is not a regular file."},
                              }));
}

// Catches the maps of the installed freedoom IWADs, and the names they carry in their DEHACKED
// lumps, not read as a player sees them: each map once, each with its name and no label.
TEST(WadMaps, FreedoomsMapsAndNames)
{
    const struct {
        const char* path;
        std::vector<std::pair<std::string, std::string>> some; // marker, name
        size_t count;
    } iwads[] = {
        {"/usr/share/games/doom/freedoom2.wad",
         {{"MAP01", "Hydroelectric Plant"}, {"MAP07", "Outer Storage Warehouse"}, {"MAP32", "Not Sure"}},
         32},
        {"/usr/share/games/doom/freedoom1.wad", {{"E1M1", "Outer Prison"}, {"E4M9", "Operations"}}, 36},
    };
    for (const auto& iwad : iwads) {
        SCOPED_TRACE(iwad.path);
        if (!fileExists(iwad.path))
            GTEST_SKIP() << iwad.path << " is not installed (Debian's freedoom package)";
        const ProjectMaps result = listMaps({iwad.path, {}, {}});
        EXPECT_TRUE(result.skipped.empty());
        ASSERT_EQ(result.maps.size(), iwad.count);
        for (size_t i = 0; i < result.maps.size(); ++i) {
            const GameMap& map = result.maps[i];
            SCOPED_TRACE(map.marker);
            const std::string expected = map.form == MapForm::Numbered
                                             ? "MAP" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1)
                                             : "E" + std::to_string(i / 9 + 1) + "M" + std::to_string(i % 9 + 1);
            EXPECT_EQ(map.marker, expected);
            EXPECT_EQ(map.nameSource, MapNameSource::DeHackEd);
            EXPECT_FALSE(map.name.empty());
            EXPECT_EQ(map.name.find(':'), std::string::npos);
            EXPECT_EQ(map.file, iwad.path);
        }
        for (const auto& [marker, name] : iwad.some) {
            const auto found = std::find_if(result.maps.begin(), result.maps.end(),
                                            [&wanted = marker](const GameMap& map) { return map.marker == wanted; });
            ASSERT_NE(found, result.maps.end()) << marker;
            EXPECT_EQ(found->name, name);
        }
    }
}

} // namespace test
} // namespace kw
