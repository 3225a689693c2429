#include <filesystem>
#include <optional>

#include "launch/batch_line.h"
#include "launch/command_line.h"
#include "launch/flatpak_port.h"
#include "launch/response_file.h"
#include "support/fixture.h"
#include "support/port_scripts.h"

namespace kw {

void PrintTo(const FlatpakApp& app, std::ostream* out)
{
    *out << "{" << app.appId << ", branch " << app.branch << ", arch " << app.arch << ", command " << app.command
         << "}";
}

} // namespace kw

namespace kw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string stored(const std::string& path)
{
    return "\"" + path + "\"";
}

// The line of an export as flatpak writes it, which runs the app, with the command where one is named.
std::string exportLine(const std::string& appId, const std::string& command = {})
{
    return "exec /usr/bin/flatpak run --branch=stable --arch=x86_64 " +
           (command.empty() ? std::string() : "--command=" + command + " ") + appId + " \"$@\"\n";
}

std::string exportScript(const std::string& appId, const std::string& command = {})
{
    return "#!/bin/sh\n" + exportLine(appId, command);
}

FlatpakApp app(std::string id, std::string branch = {}, std::string arch = {}, std::string command = {})
{
    return {
        .appId = std::move(id), .branch = std::move(branch), .arch = std::move(arch), .command = std::move(command)};
}

} // namespace

// Catches a Flatpak port not recognised where players have one (the system's and the user's
// exports, a link to one, a program inside an installation), the export's own selection lost (its
// branch, arch, a command in quotes), and an ordinary program taken for an app because a folder on
// its way is named "flatpak" or its name looks like an app id.
TEST(FlatpakPort, RecognisedByItsExportOrItsInstallation)
{
    const std::string installed =
        "/var/lib/flatpak/app/org.zdoom.GZDoom/x86_64/stable/3f2a9c/export/bin/org.zdoom.GZDoom";
    const std::string gzdoom = exportScript("org.zdoom.GZDoom");
    struct Case {
        const char* label;
        std::string path;
        std::string target;
        std::string script;
        std::optional<FlatpakApp> expected;
    };
    const Case cases[] = {
        {"the system's export, a link into its installation", "/var/lib/flatpak/exports/bin/org.zdoom.GZDoom",
         installed, gzdoom, app("org.zdoom.GZDoom", "stable", "x86_64")},
        {"the user's export, a script naming its command",
         "/home/ann/.local/share/flatpak/exports/bin/org.kestrune.Port",
         "/home/ann/.local/share/flatpak/exports/bin/org.kestrune.Port",
         exportScript("org.kestrune.Port", "chocolate-doom"),
         app("org.kestrune.Port", "stable", "x86_64", "chocolate-doom")},
        {"a link of the user's to an export", "/home/ann/bin/gzdoom", installed, gzdoom,
         app("org.zdoom.GZDoom", "stable", "x86_64")},
        {"a program inside an installation",
         "/home/ann/.local/share/flatpak/app/org.zdoom.UZDoom/x86_64/beta/9c1d/files/bin/uzdoom",
         "/home/ann/.local/share/flatpak/app/org.zdoom.UZDoom/x86_64/beta/9c1d/files/bin/uzdoom",
         std::string("\x7f"
                     "ELF\2\1\1\0",
                     8),
         app("org.zdoom.UZDoom", "beta", "x86_64", "/app/bin/uzdoom")},
        {"an export whose script can't be read", "/var/lib/flatpak/exports/bin/org.zdoom.GZDoom",
         "/var/lib/flatpak/exports/bin/org.zdoom.GZDoom", "", app("org.zdoom.GZDoom")},
        {"an export whose script quotes its words", "/var/lib/flatpak/exports/bin/org.kestrune.Port",
         "/var/lib/flatpak/exports/bin/org.kestrune.Port",
         "#!/bin/sh\n# the user's own export\nexec 'flatpak' run '--command=my port' \"--branch=beta\" "
         "org.kestrune.Port "
         "\"$@\"\n",
         app("org.kestrune.Port", "beta", "", "my port")},
        {"an ordinary program in a folder named flatpak", "/home/ann/flatpak/gzdoom", "/home/ann/flatpak/gzdoom",
         "#!/bin/sh\nexec flatpak run org.zdoom.GZDoom \"$@\"\n", std::nullopt},
        {"a program in an exports folder whose name is no app id", "/opt/flatpak/exports/bin/gzdoom",
         "/opt/flatpak/exports/bin/gzdoom", gzdoom, std::nullopt},
        {"an app id in a flatpak folder that is no installation", "/opt/flatpak/bin/org.zdoom.GZDoom",
         "/opt/flatpak/bin/org.zdoom.GZDoom", gzdoom, std::nullopt},
        {"a two-part name in an apps folder", "/srv/flatpak/app/zdoom.GZDoom/x86_64/stable/1/files/bin/gzdoom",
         "/srv/flatpak/app/zdoom.GZDoom/x86_64/stable/1/files/bin/gzdoom", "", std::nullopt},
        {"a Debian port", "/usr/games/chocolate-doom", "/usr/games/chocolate-doom", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(flatpakApp(c.path, c.target, c.script), c.expected);
    }
}

// Catches a Flatpak port given another family than the program it runs (its options and the form
// of the project would then be another port's): the export's command decides where it names a
// port, else the id, known whole or by a port's name inside it in any letter case; an unknown one
// gets the response file.
TEST(FlatpakPort, FamilyFollowsTheCommandThenTheAppId)
{
    struct Case {
        const char* appId;
        const char* command;
        PortFamily family;
    };
    const Case cases[] = {
        {"org.zdoom.GZDoom", "", PortFamily::ZDoom},
        {"org.zdoom.UZDoom", "", PortFamily::ZDoom},
        {"com.zandronum.Zandronum", "", PortFamily::ZDoom},
        {"io.github.example.LZDoom", "", PortFamily::ZDoom},
        {"org.chocolate_doom.ChocolateDoom", "", PortFamily::Chocolate},
        {"io.github.fabiangreffrath.Crispy-Doom", "", PortFamily::Crispy},
        {"io.github.fabiangreffrath.Woof", "", PortFamily::Woof},
        {"io.github.MrAlaux.Nugget-Doom", "", PortFamily::Woof},
        {"io.github.kraflab.DSDA-Doom", "", PortFamily::Dsda},
        {"org.kestrune.Port", "chocolate-doom", PortFamily::Chocolate},
        {"org.kestrune.Port", "/app/bin/dsda-doom", PortFamily::Dsda},
        {"org.zdoom.GZDoom", "/app/bin/gzdoom.sh", PortFamily::ZDoom},
        {"io.github.fabiangreffrath.Woof", "woof-setup", PortFamily::Woof},
        {"org.kestrune.Port", "launcher.sh", PortFamily::Other},
        {"net.dengine.Doomsday", "", PortFamily::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.appId) + " " + c.command);
        EXPECT_EQ(flatpakFamily(app(c.appId, "stable", "x86_64", c.command)), c.family);
    }
    EXPECT_FALSE(takesArgumentList(flatpakFamily(app("org.zdoom.GZDoom"))));
    EXPECT_TRUE(takesArgumentList(flatpakFamily(app("org.kestrune.Port", {}, {}, "woof"))));
}

// Catches a sandbox granted more than the project lists (home whole, a folder holding home, the
// root, anything for writing), a folder named twice or lost, a name that flatpak would cut at a
// ':' or read a '\' of, a relative path granted as it stands, and the system's folders, which
// flatpak refuses to share where they are, granted by their own names.
TEST(FlatpakPort, GrantsAreTheFoldersOfTheFilesReadOnly)
{
    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::string home;
        std::string workingDirectory;
        std::vector<std::string> grants;
    };
    const Case cases[] = {
        {"one folder", {"/games/maps/a.wad", "/games/maps/b.wad"}, "/home/ann", "/", {"/games/maps:ro"}},
        {"three folders, each once",
         {"/srv/doom/doom2.wad", "/home/ann/maps/a.wad", "/home/ann/patches/x.deh", "/home/ann/maps/b.wad"},
         "/home/ann",
         "/",
         {"/srv/doom:ro", "/home/ann/maps:ro", "/home/ann/patches:ro"}},
        {"a space and a quote",
         {"/home/ann/my maps/a.wad", "/home/ann/ann's/b.deh"},
         "/home/ann",
         "/",
         {"/home/ann/my maps:ro", "/home/ann/ann's:ro"}},
        {"a colon and a backslash",
         {"/home/ann/maps:old/a.wad", "/home/ann/back\\slash/b.wad"},
         "/home/ann",
         "/",
         {"/home/ann/maps\\:old:ro", "/home/ann/back\\\\slash:ro"}},
        {"a file in home",
         {"/home/ann/doom2.wad", "/home/ann/maps/a.wad"},
         "/home/ann/",
         "/",
         {"/home/ann/doom2.wad:ro", "/home/ann/maps:ro"}},
        {"a file in a folder holding home, and at the root",
         {"/home/top.wad", "/root.wad"},
         "/home/ann",
         "/",
         {"/home/top.wad:ro", "/root.wad:ro"}},
        {"a way through .. into home", {"/home/ann/maps/../doom2.wad"}, "/home/ann", "/", {"/home/ann/doom2.wad:ro"}},
        {"the system's folders",
         {"/usr/share/games/doom/freedoom2.wad", "/usr/local/share/games/doom/x.wad", "/etc/doom/y.wad", "/usrx/z.wad"},
         "/home/ann",
         "/",
         {"host-os:ro", "host-etc:ro", "/usrx:ro"}},
        {"a relative path from the working directory",
         {"maps/a.wad"},
         "/home/ann",
         "/home/ann/games",
         {"/home/ann/games/maps:ro"}},
        {"a relative path from no folder", {"maps/a.wad"}, "/home/ann", "", {}},
        {"no home", {"/home/ann/doom2.wad", "/top.wad"}, "", "/", {"/home/ann:ro", "/top.wad:ro"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(flatpakGrants(c.files, c.home, c.workingDirectory), c.grants);
    }
}

// Catches a sandboxed game whose paths the sandbox can't find (the system's under /run/host, where
// flatpak shows them), the response file's folder not granted or granted without one, the export's
// selection lost, and the game's other parts changed on the way.
TEST(FlatpakPort, TheGameAsItsSandboxSeesIt)
{
    Game game {.executable = stored("/var/lib/flatpak/exports/bin/org.zdoom.GZDoom") + " -config a.ini",
               .iwad = stored("/usr/share/games/doom/freedoom2.wad"),
               .pwads = {},
               .patches = {},
               .parameters = "-skill 4 -file /usr/x.wad"};
    game.pwads.push_back(stored("/home/ann/my maps/a.wad"), true);
    game.pwads.push_back("/usr/local/share/games/doom/b.wad");
    game.patches.push_back(stored("/home/ann/ann's patches/c.deh"));
    const FlatpakApp gzdoom = app("org.zdoom.GZDoom", "stable", "x86_64");

    const std::string rsp = "/home/ann/.local/share/kestrune-wadbrook/whatever.rsp";
    const Game seen = sandboxedGame(game, gzdoom, "/home/ann", "/", rsp);
    EXPECT_EQ(seen.sandboxStart, (std::vector<std::string> {
                                     "flatpak", "run", "--branch=stable", "--arch=x86_64", "--filesystem=host-os:ro",
                                     "--filesystem=/home/ann/my maps:ro", "--filesystem=/home/ann/ann's patches:ro",
                                     "--filesystem=/home/ann/.local/share/kestrune-wadbrook:ro", "org.zdoom.GZDoom"}));
    EXPECT_EQ(seen.executable, game.executable);
    EXPECT_EQ(seen.iwad, stored("/run/host/usr/share/games/doom/freedoom2.wad"));
    EXPECT_EQ(seen.pwads.size(), 2u);
    EXPECT_EQ(seen.pwads[0].text, stored("/home/ann/my maps/a.wad"));
    EXPECT_TRUE(seen.pwads[0].selected);
    EXPECT_EQ(seen.pwads[1].text, "/run/host/usr/local/share/games/doom/b.wad");
    EXPECT_EQ(seen.patches[0].text, stored("/home/ann/ann's patches/c.deh"));
    EXPECT_EQ(seen.parameters, game.parameters);

    // The project's save folder is the one granted for writing, after the folders that hold it;
    // home never, even as a save folder.
    const std::string saves = "/home/ann/.local/share/kestrune-wadbrook/saves/doom.cfg";
    std::vector<std::string> words = seen.sandboxStart;
    words.insert(words.end() - 1, "--filesystem=" + saves);
    EXPECT_EQ(sandboxedGame(game, gzdoom, "/home/ann", "/", rsp, saves).sandboxStart, words);
    EXPECT_EQ(sandboxedGame(game, gzdoom, "/home/ann", "/", rsp, "/home/ann/").sandboxStart, seen.sandboxStart);

    // Without a response file nothing is granted for one; the command goes before the grants.
    const Game script = sandboxedGame(game, app("org.kestrune.Port", {}, {}, "woof"), "/home/ann", "/", {});
    EXPECT_EQ(script.sandboxStart,
              (std::vector<std::string> {"flatpak", "run", "--command=woof", "--filesystem=host-os:ro",
                                         "--filesystem=/home/ann/my maps:ro", "--filesystem=/home/ann/ann's patches:ro",
                                         "org.kestrune.Port"}));
}

// Catches a Flatpak port whose family the rest of the program does not see (portFamily is what
// every table of families asks): an export found by its path, through a link, by its bare name on
// PATH, each judged by its script's command; and an export that is gone taken for an app.
TEST(FlatpakPort, ItsFamilyIsThePortFamilyOfItsProgram)
{
    TempDir dir;
    const std::string exports = dir.file("home/.local/share/flatpak/exports/bin");
    fs::create_directories(exports);
    fs::create_directories(dir.file("bin"));
    writeScript(exports + "/org.kestrune.Port", exportLine("org.kestrune.Port", "dsda-doom"));
    writeScript(exports + "/org.zdoom.GZDoom", exportLine("org.zdoom.GZDoom"));
    fs::create_symlink(exports + "/org.kestrune.Port", dir.file("bin/doom"));
    fs::create_symlink(exports + "/org.kestrune.Gone", dir.file("bin/gone"));

    ScriptedServices services;
    EXPECT_EQ(portFamily(services, exports + "/org.kestrune.Port", "/"), PortFamily::Dsda);
    EXPECT_EQ(portFamily(services, "home/.local/share/flatpak/exports/bin/org.kestrune.Port", dir.path()),
              PortFamily::Dsda);
    EXPECT_EQ(portFamily(services, dir.file("bin/doom"), "/"), PortFamily::Dsda);
    EXPECT_EQ(portFamily(services, exports + "/org.zdoom.GZDoom", "/"), PortFamily::ZDoom);
    EXPECT_EQ(flatpakApp(services, dir.file("bin/gone"), "/"), std::nullopt);
    {
        const PathPrepended path(exports);
        EXPECT_EQ(portFamily(services, "org.kestrune.Port", "/"), PortFamily::Dsda);
        EXPECT_EQ(flatpakApp(services, "org.kestrune.Port", "/"),
                  app("org.kestrune.Port", "stable", "x86_64", "dsda-doom"));
    }
}

class FlatpakPlay : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // A home of its own: the program directory holds no home, so its folder is granted whole.
        exports = home.file(".local/share/flatpak/exports/bin");
        fs::create_directories(exports);
        fs::create_directories(dir->file("stand-in"));
        fs::create_directories(dir->file("out"));
        services.environment["HOME"] = home.path();
        // Where the files lie, and a working directory away from the program directory.
        fs::create_directories(dir->file("cwd"));
        form->workingDirectory = dir->file("cwd");
    }

    std::string exportOf(const std::string& appId, const std::string& command = {})
    {
        const std::string path = exports + "/" + appId;
        writeScript(path, exportLine(appId, command));
        return path;
    }
    std::vector<std::string> playedOnce()
    {
        ids.clear();
        fs::remove(dir->file("out/args"));
        form->play_click();
        EXPECT_EQ(ids.size(), 1u);
        if (ids.size() != 1)
            return {};
        EXPECT_TRUE(waitForEnd(services, ids[0], 10s));
        return recordedArguments(dir->file("out"));
    }
    // The words a line gives the program it starts, when /bin/sh runs it in the working directory.
    std::vector<std::string> wordsOfShell(const std::string& command)
    {
        fs::remove(dir->file("out/args"));
        // The recording stand-in ends with a failing copy where it finds no "@" argument.
        std::system(("cd " + shellQuote(form->workingDirectory) + " && " + command + " 2>/dev/null").c_str());
        return recordedArguments(dir->file("out"));
    }

    TempDir home {"kw home "};
    std::string exports;
    std::vector<long> ids;
};

// Catches a Flatpak port started by its export (which grants it nothing) or granted other folders
// than the project's, a response file it can't read (its folder not granted, its path not as the
// sandbox sees it), an IWAD of the system's folders named where the sandbox has none, and Play's
// tooltip, its copy or the saved script starting the app otherwise than Play does: for a port that
// gets the response file and for one that gets the saved script's arguments.
TEST_F(FlatpakPlay, PlayTheCommandLineAndTheSavedScriptStartItThroughFlatpak)
{
    writeRecordingPort(dir->file("stand-in/flatpak"), dir->file("out"));
    keepProcessIds(services, ids);
    const PathPrepended path(dir->file("stand-in"));
    const std::string maps = dir->file("game files/my maps");
    const std::string patches = dir->file("game files/ann's: patches");
    form->IWAD.Text = stored("/usr/share/games/doom/freedoom2.wad");
    form->wadlist[0].AddItem(stored(maps + "/first map.wad"));
    form->wadlist[0].AddItem(stored(maps + "/second $map.wad"));
    form->wadlist[1].AddItem(stored(patches + "/a.deh"));
    form->Text1.Text = "-nosound -skill 4";
    const std::vector<std::string> grants = {"--filesystem=host-os:ro", "--filesystem=" + maps + ":ro",
                                             "--filesystem=" + dir->file("game files/ann's\\: patches") + ":ro"};
    const std::vector<std::string> project = {"-iwad",
                                              "/run/host/usr/share/games/doom/freedoom2.wad",
                                              "-file",
                                              maps + "/first map.wad",
                                              maps + "/second $map.wad",
                                              "-deh",
                                              patches + "/a.deh",
                                              "-nosound",
                                              "-skill",
                                              "4"};
    const std::string rsp = form->programFile("whatever.rsp");

    struct Case {
        const char* label;
        std::string field;
        std::vector<std::string> selection;
        bool responseFile;
    };
    const Case cases[] = {
        {"the response file's family",
         stored(exportOf("org.zdoom.GZDoom")) + " +set x 1",
         {"run", "--branch=stable", "--arch=x86_64"},
         true},
        {"the argument list's, by its command",
         stored(exportOf("org.kestrune.Port", "chocolate-doom")),
         {"run", "--branch=stable", "--arch=x86_64", "--command=chocolate-doom"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Save to Batch made the program directory the working directory, where Play's save would
        // delete the response file as soon as the port it started has ended: a race with the check.
        form->workingDirectory = dir->file("cwd");
        form->exePath.Text = c.field;
        const std::string appId(nameOfPath(unquotedPath(std::string(portStart(c.field, {}).program))));
        std::vector<std::string> script = c.selection;
        script.insert(script.end(), grants.begin(), grants.end());
        script.push_back(appId);
        if (c.responseFile)
            script.insert(script.end(), {"+set", "x", "1"});
        std::vector<std::string> played = script;
        if (c.responseFile) {
            played.insert(played.end() - 4, "--filesystem=" + dir->path() + ":ro");
            played.push_back("@" + rsp);
        } else {
            played.insert(played.end(), project.begin(), project.end());
        }
        script.insert(script.end(), project.begin(), project.end());

        const Form1::PlayCommandLine line = form->playCommandLine();
        EXPECT_EQ(playedOnce(), played);
        // The response file names the IWAD where the sandbox shows it.
        Game seen = form->currentGame();
        seen.iwad = stored("/run/host/usr/share/games/doom/freedoom2.wad");
        EXPECT_EQ(readBytes(rsp), responseFileText(seen));
        EXPECT_EQ(wordsOfShell(line.commandLine), played);

        writeBytes(dir->file("game.bat"), "");
        services.fileAnswers.push_back(dir->file("game.bat"));
        form->batch_click();
        EXPECT_EQ(wordsOfShell("/bin/sh " + shellQuote(dir->file("game.bat"))), script);
    }
    EXPECT_EQ(services.messages.size(), 2u) << promptsOf(services.messages); // the two scripts' confirmations
}

// Catches a Flatpak port kept from writing into the folder "Keep this project's saves apart" gives
// it (its saves would fail), or granted it for writing while the parameters don't name it.
TEST_F(FlatpakPlay, TheProjectsSaveFolderIsTheOneGrantedForWriting)
{
    writeRecordingPort(dir->file("stand-in/flatpak"), dir->file("out"));
    keepProcessIds(services, ids);
    const PathPrepended path(dir->file("stand-in"));
    form->exePath.Text = stored(exportOf("org.zdoom.GZDoom"));
    form->IWAD.Text = stored(dir->file("game files/doom2.wad"));
    const std::string saves = dir->file("saves/doom.cfg");
    const std::vector<std::string> grants = {"--filesystem=" + dir->file("game files") + ":ro",
                                             "--filesystem=" + dir->path() + ":ro"};
    const std::string rsp = "@" + form->programFile("whatever.rsp");

    form->keepSavesApart_click();
    ASSERT_EQ(form->Text1.Text, "-savedir \"" + saves + "\"");
    std::vector<std::string> played = {"run",     "--branch=stable",       "--arch=x86_64",    grants[0],
                                       grants[1], "--filesystem=" + saves, "org.zdoom.GZDoom", rsp};
    EXPECT_EQ(playedOnce(), played);
    EXPECT_TRUE(fs::is_directory(saves));

    form->keepSavesApart_click();
    played.erase(played.begin() + 5);
    EXPECT_EQ(playedOnce(), played);
    EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
}

// Catches a missing flatpak told as a missing port (whose file is there) or not at all, and a
// start attempted anyway: one critical message naming the program Play needs, the registry not written.
TEST_F(FlatpakPlay, WithoutFlatpakOnPathOneMessageNamesIt)
{
    form->exePath.Text = stored(exportOf("org.zdoom.GZDoom"));
    form->IWAD.Text = stored("/d/doom2.wad");
    {
        const PathPrepended path(dir->file("stand-in"), true);
        form->play_click();
    }
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt,
              "org.zdoom.GZDoom is a Flatpak app, which Play starts with the program flatpak, and flatpak is not on "
              "your PATH.\rInstall Flatpak to play it.");
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_FALSE(fileExists(dir->file("launch.ini")));
}

} // namespace kw::test
