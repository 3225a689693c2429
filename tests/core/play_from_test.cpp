#include <filesystem>

#include "launch/batch_line.h"
#include "launch/family_options.h"
#include "launch/game.h"
#include "launch/response_file.h"
#include "support/fixture.h"
#include "support/port_scripts.h"
#include "support/wad_builder.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

GameMap mapOf(std::string marker, MapForm form, int episode = 0, int number = 0)
{
    GameMap map;
    map.marker = std::move(marker);
    map.form = form;
    map.episode = episode;
    map.number = number;
    return map;
}

const GameMap kE2M4 = mapOf("E2M4", MapForm::Episode, 2, 4);
const GameMap kMap07 = mapOf("MAP07", MapForm::Numbered, 0, 7);
const GameMap kStart = mapOf("START", MapForm::Named);

} // namespace

// Catches a family told a map or a skill in another family's words (a -warp port given +map, a
// ZDoom port given -warp for a map it reaches by name), a skill given when the port's default was
// chosen, a map a -warp port can't reach offered as if it could, and a save-folder option that is
// not the one the port's manual page names.
TEST(FamilyOptions, EachFamilyStartsAMapAtASkillInItsOwnWords)
{
    struct Case {
        PortFamily family;
        GameMap map;
        int skill;
        Words options;
        bool reachable;
    };
    const Case cases[] = {
        {PortFamily::Chocolate, kE2M4, 0, {"-warp", "2", "4"}, true},
        {PortFamily::Chocolate, kMap07, 4, {"-warp", "7", "-skill", "4"}, true},
        {PortFamily::Chocolate, kStart, 1, {}, false},
        {PortFamily::Crispy, kMap07, 1, {"-warp", "7", "-skill", "1"}, true},
        {PortFamily::Crispy, kStart, 0, {}, false},
        {PortFamily::Woof, kE2M4, 5, {"-warp", "2", "4", "-skill", "5"}, true},
        {PortFamily::Dsda, kMap07, 2, {"-warp", "7", "-skill", "2"}, true},
        {PortFamily::Dsda, kStart, 2, {}, false},
        {PortFamily::ZDoom, kE2M4, 3, {"+map", "E2M4", "-skill", "3"}, true},
        {PortFamily::ZDoom, kMap07, 0, {"+map", "MAP07"}, true},
        {PortFamily::ZDoom, kStart, 5, {"+map", "START", "-skill", "5"}, true},
        {PortFamily::Other, kMap07, 3, {"-warp", "7", "-skill", "3"}, true},
        {PortFamily::Other, kStart, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map.marker + " at skill " + std::to_string(c.skill) + " for family " +
                     std::to_string(static_cast<int>(c.family)));
        const MapStart start = mapStart(c.family, "the-port", c.map, c.skill, "-nosound -fast");
        EXPECT_EQ(start.options, c.options);
        EXPECT_EQ(start.unreachable.empty(), c.reachable) << start.unreachable;
    }
    // The reason names the port and the map, and where the map can be started instead.
    EXPECT_EQ(mapStart(PortFamily::Chocolate, "chocolate-doom", kStart, 0, "").unreachable,
              "chocolate-doom starts a map by its number (-warp), and START has none: a port of the ZDoom family "
              "starts it by its name.");

    const std::pair<PortFamily, std::string_view> saveFolders[] = {
        {PortFamily::Chocolate, "-savedir"}, {PortFamily::Crispy, "-savedir"}, {PortFamily::Woof, "-save"},
        {PortFamily::Dsda, "-save"},         {PortFamily::ZDoom, "-savedir"},  {PortFamily::Other, ""},
    };
    for (const auto& [family, option] : saveFolders) {
        EXPECT_EQ(familyOptions(family).saveFolder, option) << static_cast<int>(family);
        EXPECT_EQ(familyOptions(family).skill, "-skill");
    }
    EXPECT_EQ(skillName(1), "I'm too young to die");
    EXPECT_EQ(skillName(5), "Nightmare!");
    EXPECT_EQ(skillName(0), "");
}

// Catches a map offered as reachable while the parameters already tell the port a map or a skill
// (it would start at the parameters' one, or be told two), the parameters' words misread (a quoted
// word, another letter case, an option that only begins alike), and a console command that a
// marker's ';' or quote would extend.
TEST(FamilyOptions, AMapIsUnreachableWhereTheParametersOrItsMarkerWouldMisleadThePort)
{
    struct Case {
        const char* label;
        PortFamily family;
        GameMap map;
        int skill;
        std::string parameters;
        bool reachable;
    };
    const Case cases[] = {
        {"-warp there", PortFamily::Chocolate, kMap07, 0, "-nosound -warp 1 1", false},
        {"-WARP in capitals", PortFamily::Woof, kMap07, 0, "-WARP 3", false},
        {"-warp quoted", PortFamily::Dsda, kMap07, 0, "\"-warp\" 3", false},
        {"-warpx is another option", PortFamily::Chocolate, kMap07, 0, "-warpx 3", true},
        {"-warp inside a quoted word", PortFamily::Chocolate, kMap07, 0, "-config \"a -warp b\"", true},
        {"-skill there, a skill chosen", PortFamily::Crispy, kMap07, 4, "-skill 2", false},
        {"-skill there, the port's default", PortFamily::Crispy, kMap07, 0, "-skill 2", true},
        {"+map there", PortFamily::ZDoom, kStart, 0, "+map MAP01", false},
        {"-warp there for a ZDoom port", PortFamily::ZDoom, kMap07, 0, "-warp 1", false},
        {"+map there for a -warp port, which ignores it", PortFamily::Chocolate, kMap07, 0, "+map MAP01", true},
        {"a marker with ;", PortFamily::ZDoom, mapOf("A;QUIT", MapForm::Named), 0, "", false},
        {"a marker with a quote", PortFamily::ZDoom, mapOf("A\"B", MapForm::Named), 0, "", false},
        {"a marker with _ and -", PortFamily::ZDoom, mapOf("HUB_A-2", MapForm::Named), 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MapStart start = mapStart(c.family, "port", c.map, c.skill, c.parameters);
        EXPECT_EQ(start.unreachable.empty(), c.reachable) << start.unreachable;
        EXPECT_EQ(start.options.empty(), !c.reachable);
    }
    EXPECT_EQ(mapStart(PortFamily::Woof, "woof", kMap07, 3, "-fast -skill 1").unreachable,
              "The Additional Parameters hold -skill already, so woof would be told two skills: remove it there, or "
              "choose \"the port's default\" under Skill.");
}

// Catches a long list put into one menu taller than a screen, an episode split across groups or
// mixed with another, a group of more than 32 maps, and block titles that don't name their ends.
TEST(FamilyOptions, ManyMapsAreGroupedByEpisodeOrInBlocksOf32)
{
    const auto numbered = [](int from, int to) {
        std::vector<GameMap> maps;
        for (int n = from; n <= to; ++n)
            maps.push_back(mapOf("MAP" + std::string(n < 10 ? "0" : "") + std::to_string(n), MapForm::Numbered, 0, n));
        return maps;
    };
    const auto episodes = [](int count, int perEpisode) {
        std::vector<GameMap> maps;
        for (int e = 1; e <= count; ++e)
            for (int m = 1; m <= perEpisode; ++m)
                maps.push_back(mapOf("E" + std::to_string(e) + "M" + std::to_string(m), MapForm::Episode, e, m));
        return maps;
    };
    const std::string dash = " \u2013 ";

    EXPECT_EQ(mapGroups(numbered(1, 32)), (std::vector<MapGroup> {{"", 0, 32}}));
    EXPECT_EQ(mapGroups({}), (std::vector<MapGroup> {{"", 0, 0}}));
    EXPECT_EQ(
        mapGroups(episodes(4, 9)),
        (std::vector<MapGroup> {{"Episode 1", 0, 9}, {"Episode 2", 9, 9}, {"Episode 3", 18, 9}, {"Episode 4", 27, 9}}));
    EXPECT_EQ(mapGroups(numbered(1, 65)),
              (std::vector<MapGroup> {
                  {"MAP01" + dash + "MAP32", 0, 32}, {"MAP33" + dash + "MAP64", 32, 32}, {"MAP65", 64, 1}}));
    // Both forms in one project, with maps named by nothing but their markers after them.
    std::vector<GameMap> mixed = episodes(1, 40);
    for (const GameMap& map : numbered(1, 3))
        mixed.push_back(map);
    mixed.push_back(kStart);
    EXPECT_EQ(mapGroups(mixed), (std::vector<MapGroup> {{"Episode 1, E1M1" + dash + "E1M32", 0, 32},
                                                        {"Episode 1, E1M33" + dash + "E1M40", 32, 8},
                                                        {"MAP01" + dash + "START", 40, 4}}));

    GameMap named = kMap07;
    named.name = "Dead Simple";
    EXPECT_EQ(mapCaption(named), "MAP07  Dead Simple");
    EXPECT_EQ(mapCaption(kMap07), "MAP07");
}

// Catches the save option changing any other byte of the parameters when it is added and removed
// (blanks, tabs, quotes, a trailing space), a folder with a space reaching the port as two words,
// an option of the user's own for another folder taken for it, and one written by hand (in another
// letter case, without quotes, first in the line) not found or not removed whole.
TEST(FamilyOptions, TheSaveOptionIsAddedAndRemovedByteForByte)
{
    const std::string folder = "/games/prog dir/saves/first.cfg";
    const std::string added = "-savedir \"" + folder + "\"";
    const std::string parameters[] = {
        "",
        "-nosound",
        "-nosound ",
        "  -fast\t-respawn  ",
        "-file \"a b.wad\" -config \"x\"",
        "-savedir \"/somewhere/else\" -nosound",
        "-savedir",
    };
    for (const std::string& before : parameters) {
        SCOPED_TRACE(before);
        EXPECT_FALSE(findSaveFolder(before, "-savedir", folder));
        const std::string with = withSaveFolder(before, "-savedir", folder);
        EXPECT_EQ(with, before.empty() ? added : before + " " + added);
        ASSERT_TRUE(findSaveFolder(with, "-savedir", folder));
        EXPECT_EQ(with.substr(findSaveFolder(with, "-savedir", folder)->begin), added);
        // The port gets the folder as one word.
        Game game;
        game.parameters = with;
        const std::vector<std::string> words = batchArguments(game);
        EXPECT_EQ(words.back(), folder);
        EXPECT_EQ(withoutSaveFolder(with, "-savedir", folder), before);
    }

    struct Removal {
        std::string parameters;
        std::string left;
    };
    const Removal removals[] = {
        {added + " -nosound", "-nosound"},
        {"-fast " + added + " -nosound", "-fast -nosound"},
        {"-fast\t" + added + "\t-nosound", "-fast\t-nosound"},
        {"-SAVEDIR \"" + folder + "\"", ""},
        {"-save /plain/folder -fast", "-fast"},
        {"-savedir \"/other\"", "-savedir \"/other\""},
    };
    for (const Removal& r : removals) {
        SCOPED_TRACE(r.parameters);
        const std::string option = r.parameters.starts_with("-save ") ? "-save" : "-savedir";
        const std::string named = r.parameters.starts_with("-save ") ? "/plain/folder" : folder;
        EXPECT_EQ(withoutSaveFolder(r.parameters, option, named), r.left);
    }
}

class PlayFrom : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        fs::create_directories(dir->file("ports"));
        fs::create_directories(out());
        keepProcessIds(services, ids);
        form->IWAD.Text = storedPath(dir->file("game.wad"));
        writeBytes(dir->file("game.wad"),
                   WadBuilder("IWAD").classicMap("MAP01").classicMap("MAP07").lump("DEHACKED", "").bytes());
        form->Text1.Text = "-nosound -fast";
    }

    // A recording port of that file name; Play gives it the argument list or the response file by it.
    void usePort(const std::string& name)
    {
        const std::string port = dir->file("ports/" + name);
        if (!fileExists(port))
            writeRecordingPort(port, out());
        form->exePath.Text = storedPath(port);
    }
    // Plays from the map and gives the arguments the port got.
    Words playFrom(const GameMap& map)
    {
        ids.clear();
        form->playFrom_click(map);
        EXPECT_EQ(ids.size(), 1u) << promptsOf(services.messages);
        if (ids.size() != 1 || !waitForEnd(services, ids[0], std::chrono::seconds(10)))
            return {};
        return recordedArguments(out());
    }
    std::string out() const { return dir->file("out"); }

    std::vector<long> ids;
};

// Catches "Play from" starting by another path than Play (no project save, no response file, the
// wrong form for the port), the map's options anywhere but after the project's own arguments, a
// response-file port that gets them outside the file, and the skill leaking into Play itself.
TEST_F(PlayFrom, StartsAsPlayDoesWithTheMapAfterTheProjectsArguments)
{
    form->playFromSkill = 4;
    const std::string iwad = dir->file("game.wad");

    usePort("chocolate-doom");
    EXPECT_EQ(playFrom(kMap07), (Words {"-iwad", iwad, "-nosound", "-fast", "-warp", "7", "-skill", "4"}));
    EXPECT_NE(readBytes(dir->file("doom.cfg")).find("\r\n-nosound -fast\r\n"), std::string::npos);
    EXPECT_EQ(readBytes(form->programFile("whatever.rsp")),
              crlf({"-iwad " + storedPath(iwad), "-nosound -fast", "-warp 7 -skill 4"}));

    // A port of no known family reads the response file, and the options are its last line.
    usePort("my port.sh");
    form->playFromSkill = 0;
    EXPECT_EQ(playFrom(kE2M4), (Words {"@" + form->programFile("whatever.rsp")}));
    EXPECT_EQ(readBytes(dir->file("out/rsp")), crlf({"-iwad " + storedPath(iwad), "-nosound -fast", "-warp 2 4"}));

    usePort("gzdoom");
    form->playFromSkill = 5;
    EXPECT_EQ(playFrom(kStart), (Words {"@" + form->programFile("whatever.rsp")}));
    EXPECT_EQ(readBytes(dir->file("out/rsp")),
              crlf({"-iwad " + storedPath(iwad), "-nosound -fast", "+map START -skill 5"}));

    // Play itself stays as it was, whatever skill is chosen.
    usePort("chocolate-doom");
    ids.clear();
    form->play_click();
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(waitForEnd(services, ids[0], std::chrono::seconds(10)));
    EXPECT_EQ(recordedArguments(out()), (Words {"-iwad", iwad, "-nosound", "-fast"}));
    EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
}

// Catches a map item's tooltip showing another line than the one it starts, or the same line as
// Play's; and a map that the port can't start starting something when chosen anyway (the project
// changed since the menu was read).
TEST_F(PlayFrom, ItsCommandLineIsTheOneItStartsAndAnUnreachableMapStartsNothing)
{
    usePort("crispy-doom");
    form->playFromSkill = 2;
    const Form1::PlayCommandLine line = form->playFromCommandLine(kMap07);
    ASSERT_TRUE(line.startable) << line.commandLine;
    EXPECT_EQ(line.commandLine, form->playCommandLine().commandLine + " -warp 7 -skill 2");
    EXPECT_TRUE(line.responseLines.empty());

    usePort("my port.sh");
    EXPECT_EQ(form->playFromCommandLine(kMap07).responseLines,
              form->playCommandLine().responseLines + "-warp 7 -skill 2\n");

    usePort("crispy-doom");
    const Form1::PlayCommandLine named = form->playFromCommandLine(kStart);
    EXPECT_FALSE(named.startable);
    EXPECT_NE(named.commandLine.find("crispy-doom starts a map by its number"), std::string::npos) << named.commandLine;
    form->playFrom_click(kStart);
    EXPECT_TRUE(ids.empty());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, named.commandLine);
    EXPECT_FALSE(fileExists(form->programFile("whatever.rsp")));
}

// Catches the menu reading the files other than the port finds them (a stored path with its
// quotes, a relative entry from the program's folder rather than the one the port starts in), a
// map that the port can't reach shown as reachable, a skill chosen since not taken into account,
// and a file the reader skipped going unnamed.
TEST_F(PlayFrom, TheMenuListsTheMapsAsThePortFindsTheFiles)
{
    fs::create_directories(dir->file("cwd/maps"));
    form->workingDirectory = dir->file("cwd");
    writeBytes(dir->file("cwd/maps/hub.wad"), WadBuilder().textMap("HUB").classicMap("MAP07").bytes());
    writeBytes(dir->file("cwd/maps/text.txt"), "not a wad");
    form->wadlist[0].AddItem("\"maps/hub.wad\"");
    form->wadlist[0].AddItem("maps/text.txt");
    form->wadlist[0].AddItem(storedPath(dir->file("missing.wad")));
    usePort("woof");

    const Form1::PlayFromMaps found = form->playFromMaps();
    ASSERT_EQ(found.maps.size(), 3u);
    EXPECT_EQ(found.maps[0].caption, "MAP01");
    EXPECT_EQ(found.maps[1].map.file, dir->file("cwd/maps/hub.wad"));
    EXPECT_EQ(found.maps[2].caption, "HUB");
    EXPECT_TRUE(found.maps[1].unreachable.empty());
    EXPECT_NE(found.maps[2].unreachable.find("woof starts a map by its number"), std::string::npos);
    EXPECT_EQ(found.groups, (std::vector<MapGroup> {{"", 0, 3}}));
    ASSERT_EQ(found.skipped.size(), 2u);
    EXPECT_EQ(found.skipped[0].file, dir->file("cwd/maps/text.txt"));
    EXPECT_EQ(found.skipped[1].file, dir->file("missing.wad"));

    // With a skill chosen, parameters that already hold one make every map unreachable.
    form->Text1.Text = "-skill 3";
    form->playFromSkill = 1;
    for (const Form1::PlayFromMap& map : form->playFromMaps().maps)
        EXPECT_FALSE(map.unreachable.empty()) << map.caption;
    form->playFromSkill = 0;
    EXPECT_TRUE(form->playFromMaps().maps[0].unreachable.empty());
}

// Catches the check item adding another family's option, touching the rest of the parameters, or
// showing unchecked while they hold it; an item usable for a port with no known option, with no
// project, or where a quote nothing closes would swallow the option; and Play not making the
// folder, or starting the port when it can't be made.
TEST_F(PlayFrom, KeepingSavesApartAddsTheFamilysOptionAndPlayMakesTheFolder)
{
    const std::string folder = dir->file("saves/doom.cfg");
    usePort("woof");
    Form1::SavesApartItem item = form->savesApartItem();
    EXPECT_TRUE(item.usable);
    EXPECT_FALSE(item.checked);
    EXPECT_EQ(item.toolTip, "Adds -save \"" + folder + "\" to the Additional Parameters.");

    form->keepSavesApart_click();
    EXPECT_EQ(form->Text1.Text, "-nosound -fast -save \"" + folder + "\"");
    EXPECT_TRUE(form->savesApartItem().checked);
    // Another family's option is another item: crispy-doom's is not yet there.
    usePort("crispy-doom");
    EXPECT_FALSE(form->savesApartItem().checked);
    usePort("woof");

    EXPECT_EQ(playFrom(kMap07),
              (Words {"-iwad", dir->file("game.wad"), "-nosound", "-fast", "-save", folder, "-warp", "7"}));
    EXPECT_TRUE(fs::is_directory(folder));

    form->keepSavesApart_click();
    EXPECT_EQ(form->Text1.Text, "-nosound -fast");
    EXPECT_FALSE(form->savesApartItem().checked);

    // A file where the folder would be: Play says so and starts nothing.
    form->keepSavesApart_click();
    fs::remove(folder);
    writeBytes(folder, "");
    ids.clear();
    form->play_click();
    EXPECT_TRUE(ids.empty());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_EQ(services.messages[0].prompt, "I couldn't make the folder for this project's saves.\r" + folder +
                                               "\rA file that is no folder stands there.\rNothing was started.");

    // After a quote that nothing closes the option would be part of the last word.
    fs::remove(folder);
    form->Text1.Text = "-config \"my config";
    item = form->savesApartItem();
    EXPECT_FALSE(item.usable);
    EXPECT_NE(item.toolTip.find("a double quote that nothing closes"), std::string::npos) << item.toolTip;
    form->keepSavesApart_click();
    EXPECT_EQ(form->Text1.Text, "-config \"my config");

    usePort("my port.sh");
    item = form->savesApartItem();
    EXPECT_FALSE(item.usable);
    EXPECT_NE(item.toolTip.find("my port.sh is no port whose option for a save folder is known"), std::string::npos);
    const std::string before = form->Text1.Text;
    form->keepSavesApart_click();
    EXPECT_EQ(form->Text1.Text, before);

    usePort("dsda-doom");
    form->CurrentProject = -1;
    EXPECT_FALSE(form->savesApartItem().usable);
}

} // namespace kw::test
