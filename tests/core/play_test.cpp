#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "launch/batch_line.h"
#include "launch/command_line.h"
#include "launch/response_file.h"
#include "support/fixture.h"
#include "support/port_scripts.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kNotFound = "I couldn't find the Doom executable.\rTry using the browse button to find it.";

std::string stored(const std::string& path)
{
    return "\"" + path + "\"";
}

// The files in the folder, not below it, with their bytes.
std::map<std::string, std::string> filesIn(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = readBytes(entry.path().string());
    }
    return files;
}

class Play : public FormTest {
protected:
    std::string responseFile() const { return form->programFile("whatever.rsp"); }

    // A port that only records what it was started with and when; the response file is read as
    // the port would read it, at its start.
    void fakePort()
    {
        services.shell = [this](const ProcessStart&) {
            atStart.push_back(readBytes(responseFile()));
            registryAtStart = fileExists(dir->file("launch.ini"));
            return 4242L;
        };
        services.isRunning = [](long) { return false; };
    }

    // A recording port at the name in the program directory, saving into "out"; the id of every
    // port started is kept in ids.
    std::string recordingPort(const std::string& name, const std::string& goFile = {})
    {
        fs::create_directories(fs::path(dir->file(name)).parent_path());
        fs::create_directories(out());
        writeRecordingPort(dir->file(name), out(), goFile);
        keepProcessIds(services, ids);
        return dir->file(name);
    }
    std::string out() const { return dir->file("out"); }
    std::string responseArgument() const { return "@" + dir->path() + "/whatever.rsp"; }

    std::vector<std::string> atStart;
    bool registryAtStart = false;
    std::vector<long> ids;
};

} // namespace

// Catches a wrong response file or command line for the worked example, and steps out of order:
// the project is saved before the start, the registry only after it.
TEST_F(Play, WorkedExample)
{
    fakePort();
    form->exePath.Text = stored("/Doom/port.exe");
    form->IWAD.Text = stored("/Doom/doom2.wad");
    form->wadlist[0].AddItem(stored("/Maps/a.wad"));
    form->wadlist[0].AddItem(stored("/Maps/b.wad"));
    form->wadlist[1].AddItem(stored("/Maps/c.deh"));
    form->Text1.Text = "-warp 1 1";

    form->play_click();

    const std::string expected = crlf({"-iwad \"/Doom/doom2.wad\"", "-file \"/Maps/a.wad\"", "-file \"/Maps/b.wad\"",
                                       "-deh \"/Maps/c.deh\"", "-warp 1 1"});
    ASSERT_EQ(atStart.size(), 1u);
    EXPECT_EQ(atStart[0], expected);
    const std::string written = readBytes(responseFile());
    EXPECT_EQ(written, expected);
    // 106 bytes with the example's Windows paths, less the "C:" of each of its four paths.
    EXPECT_EQ(written.size(), 98u);

    ASSERT_EQ(services.started.size(), 1u);
    EXPECT_EQ(services.started[0].program, "/Doom/port.exe");
    EXPECT_EQ(services.started[0].arguments, std::vector<std::string> {"@" + dir->path() + "/whatever.rsp"});

    EXPECT_FALSE(registryAtStart);
    EXPECT_EQ(readBytes(dir->file("launch.ini")), crlf({"-1 ", " 1 ", "ZDoom/Ultimate Doom", "doom.cfg"}));
    EXPECT_NE(readBytes(dir->file("doom.cfg")).find("\r\n\"/Maps/c.deh\"\r\nend\r\n"), std::string::npos);
    EXPECT_TRUE(services.messages.empty());
}

// Catches a missing or doubled "-iwad " line, an empty line for empty parameters, parameters of
// spaces dropped, and entries skipped or reordered by their selection.
TEST_F(Play, ResponseFileEdgeCases)
{
    struct Case {
        const char* name;
        std::string iwad;
        std::vector<std::pair<std::string, bool>> pwads;
        std::vector<std::pair<std::string, bool>> patches;
        std::string parameters;
        std::string expected;
    };
    const Case cases[] = {
        {.name = "nothing but the IWAD",
         .iwad = stored("/d/doom2.wad"),
         .pwads = {},
         .patches = {},
         .parameters = "",
         .expected = crlf({"-iwad \"/d/doom2.wad\""})},
        {.name = "empty IWAD", .iwad = "", .pwads = {}, .patches = {}, .parameters = "", .expected = crlf({"-iwad "})},
        {.name = "parameters of spaces",
         .iwad = "",
         .pwads = {},
         .patches = {},
         .parameters = "   ",
         .expected = crlf({"-iwad ", "   "})},
        {.name = "selection ignored",
         .iwad = stored("/d/doom2.wad"),
         .pwads = {{stored("/m/z.wad"), true}, {stored("/m/a.wad"), false}, {"plain text", true}},
         .patches = {{stored("/m/b.deh"), false}, {stored("/m/a.bex"), true}},
         .parameters = "-fast",
         .expected = crlf({"-iwad \"/d/doom2.wad\"", "-file \"/m/z.wad\"", "-file \"/m/a.wad\"", "-file plain text",
                           "-deh \"/m/b.deh\"", "-deh \"/m/a.bex\"", "-fast"})},
    };
    fakePort();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->IWAD.Text = c.iwad;
        form->Text1.Text = c.parameters;
        for (int list = 0; list < 2; ++list) {
            form->wadlist[list].Clear();
            for (const auto& [text, selected] : list == 0 ? c.pwads : c.patches) {
                form->wadlist[list].AddItem(text);
                form->wadlist[list].setSelected(form->wadlist[list].ListCount() - 1, selected);
            }
        }
        atStart.clear();
        form->play_click();
        ASSERT_EQ(atStart.size(), 1u);
        EXPECT_EQ(atStart[0], c.expected);
        for (int i = 0; i < static_cast<int>(c.pwads.size()); ++i)
            EXPECT_EQ(form->wadlist[0].Selected(i), c.pwads[i].second);
    }
}

// Catches a second Play that appends to or leaves a tail of the earlier, longer response file.
TEST_F(Play, SecondPlayReplacesTheFileWholly)
{
    fakePort();
    form->IWAD.Text = stored("/d/doom2.wad");
    for (int i = 0; i < 50; ++i)
        form->wadlist[0].AddItem(stored("/maps/map" + std::to_string(i) + ".wad"));
    form->Text1.Text = "-warp 1 1 -skill 4";
    form->play_click();
    form->wadlist[0].Clear();
    form->Text1.Text.clear();
    form->play_click();
    EXPECT_EQ(readBytes(responseFile()), crlf({"-iwad \"/d/doom2.wad\""}));
}

// Catches Play ending silently or quietly starting something when the program can't be found:
// the exact message, the response file written, the registry not written.
TEST_F(Play, MissingProgramShowsTheNotFoundMessage)
{
    writeBytes(dir->file("a file"), "x");
    const std::string fields[] = {
        stored(dir->file("no such port")),
        "",
        stored(dir->file("no such folder/port")),
        stored(dir->file("a file/port")),
        "kw-no-such-port-anywhere",
        stored(""),
    };
    for (const std::string& field : fields) {
        SCOPED_TRACE(field);
        fs::remove(responseFile());
        services.messages.clear();
        form->exePath.Text = field;
        form->IWAD.Text = stored("/d/doom2.wad");
        form->play_click();
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].prompt, kNotFound);
        EXPECT_EQ(services.messages[0].style, vbOKOnly);
        EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
        EXPECT_EQ(readBytes(responseFile()), crlf({"-iwad \"/d/doom2.wad\""}));
        EXPECT_FALSE(fileExists(dir->file("launch.ini")));
    }
}

// Catches a program that exists but can't be started ending Play silently, or being taken for a
// missing one: a critical message with the system's reason, and no registry written.
TEST_F(Play, ProgramThatCannotStartGivesTheSystemsReason)
{
    writeBytes(dir->file("not executable"), "#!/bin/sh\n");
    ::chmod(dir->file("not executable").c_str(), 0644);
    writeBytes(dir->file("no interpreter line"), "echo hello > hello\n");
    ::chmod(dir->file("no interpreter line").c_str(), 0755);
    fs::create_directories(dir->file("a folder"));
    const std::pair<std::string, int> cases[] = {
        {"not executable", EACCES},
        {"no interpreter line", ENOEXEC},
        {"a folder", EACCES},
    };
    for (const auto& [name, err] : cases) {
        SCOPED_TRACE(name);
        services.messages.clear();
        form->exePath.Text = stored(dir->file(name));
        form->play_click();
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].style, vbCritical);
        EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
        EXPECT_NE(services.messages[0].prompt.find(std::strerror(err)), std::string::npos)
            << services.messages[0].prompt;
        EXPECT_NE(services.messages[0].prompt.find(dir->file(name)), std::string::npos);
        EXPECT_FALSE(fileExists(dir->file("launch.ini")));
    }
    // No shell stepped in for the file without an interpreter line.
    EXPECT_FALSE(fileExists("hello"));
    EXPECT_FALSE(fileExists(dir->file("hello")));
}

// Catches Play passing over a file it could not write, or starting the port without its project
// or response file: each failure is one critical message naming the file.
TEST_F(Play, WriteFailuresAreReportedAndStopPlay)
{
    fakePort();
    form->exePath.Text = stored("/Doom/port.exe");

    fs::create_directories(dir->file("doom.cfg"));
    form->play_click();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_NE(services.messages[0].prompt.find(dir->file("doom.cfg")), std::string::npos);
    EXPECT_FALSE(fileExists(responseFile()));
    EXPECT_TRUE(services.started.empty());
    fs::remove(dir->file("doom.cfg"));

    services.messages.clear();
    fs::create_directories(responseFile());
    form->play_click();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_NE(services.messages[0].prompt.find(responseFile()), std::string::npos);
    EXPECT_TRUE(services.started.empty());
    EXPECT_FALSE(fileExists(dir->file("launch.ini")));
    fs::remove(responseFile());

    // The port is already running when the registry can't be written.
    services.messages.clear();
    fs::create_directories(dir->file("launch.ini"));
    form->play_click();
    EXPECT_EQ(services.started.size(), 1u);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_NE(services.messages[0].prompt.find(dir->file("launch.ini")), std::string::npos);
}

// Catches the response-file argument split at the program directory's spaces, arguments of the
// executable field lost or split inside quotes, a bare program name not looked up on PATH, and the
// port starting anywhere but in the folder of the last confirmed pick.
TEST_F(Play, RecordingPortGetsOneResponseArgumentInTheWorkingDirectory)
{
    const std::string port = recordingPort("port dir/record port");
    fs::create_directories(dir->file("iwad dir"));

    services.fileAnswers = {port, dir->file("iwad dir/doom2.wad"), std::nullopt};
    form->Command1_Click();
    form->Command10_Click();
    form->Command1_Click();
    form->wadlist[0].AddItem(stored(dir->file("maps/a map.wad")));
    form->Text1.Text = "-warp 1 1";

    const std::string argument = responseArgument();
    struct Case {
        std::string field;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {stored(port), {argument}},
        {stored(port) + " -skill 4  \"two words\" -x\"y z\"", {"-skill", "4", "two words", "-xy z", argument}},
        {"record\\ port", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ids.clear();
        services.messages.clear();
        fs::remove(out() + "/args");
        form->exePath.Text = c.field;
        form->play_click();
        if (c.arguments.empty()) {
            // A program name is never unescaped: there is no shell to do it.
            ASSERT_EQ(services.messages.size(), 1u);
            EXPECT_EQ(services.messages[0].prompt, kNotFound);
            continue;
        }
        ASSERT_EQ(ids.size(), 1u);
        ASSERT_TRUE(waitForEnd(services, ids[0], 10s));
        EXPECT_EQ(recordedArguments(out()), c.arguments);
        EXPECT_EQ(readBytes(out() + "/cwd"), fs::canonical(dir->file("iwad dir")).string() + "\n");
        EXPECT_EQ(readBytes(out() + "/rsp"), crlf({"-iwad " + stored(dir->file("iwad dir/doom2.wad")),
                                                   "-file " + stored(dir->file("maps/a map.wad")), "-warp 1 1"}));
        EXPECT_TRUE(services.messages.empty());
    }

    ids.clear();
    fs::remove(out() + "/args");
    recordingPort("port dir/record");
    form->exePath.Text = "record";
    const PathPrepended path(dir->file("port dir"));
    form->play_click();
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(waitForEnd(services, ids[0], 10s));
    EXPECT_EQ(recordedArguments(out()), std::vector<std::string> {argument});
}

// Catches Play starting the program named by the part of the executable's path before a quote
// inside it (a decoy that stands there), or saying nothing: the critical message with the field.
TEST_F(Play, AQuoteInsideTheExecutablesPathStartsNothing)
{
    const std::string decoy = recordingPort("we");
    fs::create_directories(dir->file("we\"ird"));
    writeRecordingPort(dir->file("we\"ird/port"), out());
    form->exePath.Text = stored(dir->file("we\"ird/port"));
    form->IWAD.Text = stored("/d/doom2.wad");
    form->play_click();
    EXPECT_TRUE(ids.empty());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
    EXPECT_EQ(services.messages[0].prompt,
              "I couldn't start the Doom executable.\r" + form->exePath.Text +
                  "\rIts path holds a double quote, so another program would start in its place. Rename the file "
                  "or its folder and choose it again with the EXE button.");
    EXPECT_FALSE(fs::exists(dir->file("out/args")));
    // As after any start that failed, the registry is not written by this Play.
    EXPECT_FALSE(fileExists(dir->file("launch.ini")));

    // The same port under a path without the quote starts as usual.
    fs::rename(dir->file("we\"ird"), dir->file("weird"));
    form->exePath.Text = stored(dir->file("weird/port"));
    services.messages.clear();
    form->play_click();
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(waitForEnd(services, ids[0], 10s));
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(recordedArguments(out()), std::vector<std::string> {responseArgument()});
}

// Catches the executable field reaching a shell: command separators, substitutions and
// backticks start nothing but the named program and create no file.
TEST_F(Play, ShellSyntaxInTheExecutableFieldRunsNothing)
{
    const std::string port = recordingPort("record port");
    fs::create_directories(dir->file("cwd"));
    form->workingDirectory = dir->file("cwd");

    for (const std::string field :
         {"\"; touch pwned\"", "; touch pwned", "$(touch pwned)", "`touch pwned`", "\"\"; touch pwned"}) {
        SCOPED_TRACE(field);
        services.messages.clear();
        ids.clear();
        form->exePath.Text = field;
        form->play_click();
        for (const long id : ids)
            ASSERT_TRUE(waitForEnd(services, id, 10s));
        if (ids.empty()) {
            ASSERT_EQ(services.messages.size(), 1u);
            // A field whose quote ends inside a word names no program whole: the critical message.
            if (field.starts_with("\"\""))
                EXPECT_TRUE(services.messages[0].prompt.starts_with("I couldn't start the Doom executable.\r"));
            else
                EXPECT_EQ(services.messages[0].prompt, kNotFound);
        }
    }

    form->exePath.Text = stored(port) + " ; touch pwned $(touch pwned) `touch pwned` && touch pwned";
    ids.clear();
    form->play_click();
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(waitForEnd(services, ids[0], 10s));
    EXPECT_EQ(recordedArguments(out()),
              (std::vector<std::string> {";", "touch", "pwned", "$(touch", "pwned)", "`touch", "pwned`", "&&", "touch",
                                         "pwned", responseArgument()}));

    EXPECT_FALSE(fileExists(dir->file("cwd/pwned")));
    EXPECT_FALSE(fileExists(dir->file("pwned")));
}

// Catches the closing procedure deleting the response file under a port that may still read it,
// or keeping it once that port has ended.
TEST_F(Play, ResponseFileSurvivesClosingWhileThePortRuns)
{
    const std::string port = recordingPort("waiting port", dir->file("go"));
    // Closing deletes relative to the working directory: make that the program directory.
    form->workingDirectory = dir->path();
    form->exePath.Text = stored(port);
    form->IWAD.Text = stored("/d/doom2.wad");

    form->play_click();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(services.IsRunning(ids[0]));
    EXPECT_TRUE(fileExists(responseFile()));
    form->Form_Unload();
    EXPECT_TRUE(fileExists(responseFile()));

    writeBytes(dir->file("go"), "");
    ASSERT_TRUE(waitForEnd(services, ids[0], 10s));
    EXPECT_EQ(readBytes(out() + "/rsp"), crlf({"-iwad \"/d/doom2.wad\""}));
    form->Form_Unload();
    EXPECT_FALSE(fileExists(responseFile()));
    EXPECT_TRUE(services.messages.empty());
}

// Catches a port of the table given the response file (it would lose files) or another argument
// list than the saved script gives it when its shell runs it (quotes left on, paths split, a flag
// for an empty list, the parameters' quotes not grouping), a port outside the table no longer
// given "@" and the response file, and a response file not written byte for byte in every case.
TEST_F(Play, PortsOfTheTableGetTheSavedScriptsArgumentsOthersTheResponseFile)
{
    fs::create_directories(dir->file("my ports"));
    fs::create_directories(out());
    writeRecordingPort(dir->file("my ports/dsda-doom"), out());
    fs::create_symlink("dsda-doom", dir->file("my ports/doom"));
    keepProcessIds(services, ids);
    // Elsewhere than the program directory, where closing would delete the response file.
    fs::create_directories(dir->file("cwd"));
    form->workingDirectory = dir->file("cwd");
    form->IWAD.Text = stored("/usr/share/games/doom/freedoom2.wad");
    const std::vector<std::string> pwads = {"/my maps/first map.wad", "/my maps/odd $HOME `x` \\ \"q\".wad"};
    const std::vector<std::string> patches = {"/my patches/a.deh", "/my patches/b.bex"};
    form->Text1.Text = "-nosound -timedemo \"demo dir/demo1.lmp\"  -skill 4";
    const std::vector<std::string> parameters = {"-nosound", "-timedemo", "demo dir/demo1.lmp", "-skill", "4"};

    struct Case {
        std::string label;
        std::string port;
        bool pwadsListed;
        bool patchesListed;
        bool argumentList;
    };
    const Case cases[] = {
        {.label = "a port of the table",
         .port = "chocolate-doom",
         .pwadsListed = true,
         .patchesListed = true,
         .argumentList = true},
        {.label = "a version suffix",
         .port = "crispy-doom-5.12",
         .pwadsListed = true,
         .patchesListed = false,
         .argumentList = true},
        {.label = "no lists", .port = "WOOF.EXE", .pwadsListed = false, .patchesListed = false, .argumentList = true},
        {.label = "a link to one", .port = "doom", .pwadsListed = false, .patchesListed = true, .argumentList = true},
        {.label = "a wrapper script",
         .port = "port wrapper.sh",
         .pwadsListed = true,
         .patchesListed = true,
         .argumentList = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string port = dir->file("my ports/" + c.port);
        if (!fs::exists(fs::symlink_status(port)))
            writeRecordingPort(port, out());
        form->exePath.Text = stored(port);
        form->wadlist[0].Clear();
        form->wadlist[1].Clear();
        for (const auto& p : pwads)
            if (c.pwadsListed)
                form->wadlist[0].AddItem(stored(p));
        for (const auto& p : patches)
            if (c.patchesListed)
                form->wadlist[1].AddItem(stored(p));
        ids.clear();
        form->play_click();
        ASSERT_EQ(ids.size(), 1u);
        ASSERT_TRUE(waitForEnd(services, ids[0], 10s));
        EXPECT_EQ(readBytes(responseFile()), responseFileText(form->currentGame()));
        const std::vector<std::string> played = recordedArguments(out());
        if (!c.argumentList) {
            EXPECT_EQ(played, std::vector<std::string> {responseArgument()});
            continue;
        }
        std::vector<std::string> expected = {"-iwad", "/usr/share/games/doom/freedoom2.wad"};
        if (c.pwadsListed) {
            expected.push_back("-file");
            expected.insert(expected.end(), pwads.begin(), pwads.end());
        }
        if (c.patchesListed) {
            expected.push_back("-deh");
            expected.insert(expected.end(), patches.begin(), patches.end());
        }
        expected.insert(expected.end(), parameters.begin(), parameters.end());
        EXPECT_EQ(played, expected);

        // The saved script, run by its shell, gives the port the same words.
        writeBytes(dir->file("game.bat"), batchScript(form->currentGame()));
        // The recording port ends with a failing copy: it finds no "@" argument.
        std::system(("/bin/sh " + shellQuote(dir->file("game.bat")) + " 2>/dev/null").c_str());
        EXPECT_EQ(recordedArguments(out()), played);
    }
    EXPECT_TRUE(services.messages.empty());
}

// Catches Play's tooltip showing another command than Play starts: its line, run by /bin/sh, must
// give the recording port exactly the arguments Play gave it (paths with spaces, quotes, "$", "`"
// and "\\", the executable field's own arguments, for a port of the table too, the parameters'
// words), and, for a port that gets the response file, its lines must be the file Play writes.
// Also a tooltip or a copy that writes anything, and a copy that is cut or differs from the line.
TEST_F(Play, TheCommandLineShownIsTheOnePlayStarts)
{
    fs::create_directories(dir->file("my ports"));
    fs::create_directories(out());
    keepProcessIds(services, ids);
    fs::create_directories(dir->file("cwd"));
    form->workingDirectory = dir->file("cwd");
    form->IWAD.Text = stored("/usr/share/games/doom/freedoom2.wad");
    for (const char* pwad : {"/my maps/first map.wad", "/my maps/odd $HOME `x` \\ \"q\".wad", "/a/plain.wad"})
        form->wadlist[0].AddItem(stored(pwad));
    form->wadlist[0].AddItem("/unquoted/from a project file.wad");
    form->wadlist[1].AddItem(stored("/my patches/a.deh"));
    form->Text1.Text = "-nosound -timedemo \"demo dir/demo1.lmp\"  -skill 4 +set=$x";

    for (const std::string& field :
         {stored(dir->file("my ports/woof")), stored(dir->file("my ports/woof")) + " -config \"my dir/a.cfg\"",
          stored(dir->file("my ports/port wrapper.sh")),
          stored(dir->file("my ports/port wrapper.sh")) + " -config \"my dir/a.cfg\""}) {
        SCOPED_TRACE(field);
        writeRecordingPort(std::string(portStart(field, {}).program), out());
        form->exePath.Text = field;
        fs::remove(responseFile());
        services.clipboard.clear();

        const std::map<std::string, std::string> before = filesIn(dir->path());
        const Form1::PlayCommandLine line = form->playCommandLine();
        form->copyCommandLine_click();
        // Neither writes anything: no response file, and the project and the registry as they were.
        EXPECT_EQ(filesIn(dir->path()), before);
        EXPECT_FALSE(fileExists(responseFile()));
        EXPECT_TRUE(line.startable);
        EXPECT_EQ(line.commandLine.find('\n'), std::string::npos);
        EXPECT_EQ(services.clipboard, std::vector<std::string> {line.commandLine});

        ids.clear();
        form->play_click();
        ASSERT_EQ(ids.size(), 1u);
        ASSERT_TRUE(waitForEnd(services, ids[0], 10s));
        const std::vector<std::string> played = recordedArguments(out());
        const bool responseFileGiven = !played.empty() && played.back() == responseArgument();
        EXPECT_EQ(responseFileGiven, field.find("wrapper") != std::string::npos);
        std::string rsp = readBytes(responseFile());
        for (size_t at = rsp.find("\r\n"); at != std::string::npos; at = rsp.find("\r\n", at))
            rsp.erase(at, 1);
        EXPECT_EQ(line.responseLines, responseFileGiven ? rsp : "");

        fs::remove(out() + "/args");
        // The recording port ends with a failing copy where it finds no "@" argument.
        std::system(("cd " + shellQuote(form->workingDirectory) + " && /bin/sh -c " + shellQuote(line.commandLine) +
                     " 2>/dev/null")
                        .c_str());
        EXPECT_EQ(recordedArguments(out()), played);
    }
    EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
}

// Catches a copied command line that a shell acts on when it is pasted: double quotes, where $, `
// and \\ act and interactive bash expands "!" ("b!-1.wad" became the line before it), a ' that ends
// its quotes, a word split at a space or tab, "#", "~" or "-" at a word's start, an empty word lost.
// The line, pasted into bash --norc -i (as a terminal pastes it, between the bracketed-paste marks,
// and as typed) and fed to sh, must give the port exactly Play's arguments and create no file, for a
// port of the table and for one that gets the response file.
TEST_F(Play, ThePastedCommandLineGivesThePortPlaysArgumentsAndRunsNothing)
{
    const std::string names[] = {
        "a!#;touch PWNED;#.wad",
        "b!-1.wad",
        "!!.wad",
        "$(touch PWNED).wad",
        "`touch PWNED`.wad",
        "it's 'quoted'.wad",
        "say \"hi\".wad",
        "two words.wad",
        "tab\there.wad",
        "semi;touch PWNED.wad",
        "x && touch PWNED.wad",
        "-warp.wad",
        "#comment.wad",
        "~",
        "back\\slash $HOME * ?.wad",
    };
    const struct {
        const char* shell;
        const char* before;
        const char* after;
    } shells[] = {
        {"TERM=xterm HISTFILE= setsid -w bash --norc -i", "\033[200~", "\033[201~\n"},
        {"TERM=xterm HISTFILE= setsid -w bash --norc -i", "", "\n"},
        {"sh", "", "\n"},
    };
    fs::create_directories(out());
    const std::string pasteFile = dir->file("paste");
    const std::string emptyFolder = dir->file("cwd");
    fs::create_directories(emptyFolder);
    form->workingDirectory = emptyFolder;
    std::vector<ProcessStart> started;
    services.shell = [&started](const ProcessStart& start) {
        started.push_back(start);
        return 4242L;
    };
    services.isRunning = [](long) { return false; };

    for (const std::string& name : names) {
        // A quote inside the port's own path names another program: Play refuses it.
        const std::string portFolder = dir->file(name.find('"') == std::string::npos ? "ports " + name : "ports");
        fs::create_directories(portFolder);
        form->IWAD.Text = stored(dir->file("iwads/" + name));
        form->wadlist[0].Clear();
        form->wadlist[0].AddItem(stored(dir->file("maps/" + name)));
        // Relative, as a project file edited by hand may hold it: the name starts a word.
        form->wadlist[0].AddItem(stored(name));
        form->wadlist[1].Clear();
        form->wadlist[1].AddItem(stored(dir->file("patches/" + name)));
        const std::string configWord = "-config \"" + (name.find('"') == std::string::npos ? name : "x") + "\"";
        form->Text1.Text = "-skill 4 \"\" " + configWord;
        for (const std::string& port : {portFolder + "/woof", portFolder + "/my port"}) {
            SCOPED_TRACE(port);
            writeRecordingPort(port, out());
            // The field's own words reach the line of a port that gets the response file.
            form->exePath.Text = stored(port) + (port.ends_with("woof") ? "" : " " + configWord);
            const Form1::PlayCommandLine line = form->playCommandLine();
            ASSERT_TRUE(line.startable) << line.commandLine;
            started.clear();
            form->play_click();
            ASSERT_EQ(started.size(), 1u);
            for (const auto& [shell, before, after] : shells) {
                const std::string input = before + line.commandLine + after;
                // Typed, a tab is the shell's completion key, whatever quotes it is in.
                if (!*before && std::string_view(shell).find("bash") != std::string_view::npos &&
                    name.find('\t') != std::string::npos)
                    continue;
                SCOPED_TRACE(shell + (" < " + input));
                writeBytes(pasteFile, input);
                fs::remove(out() + "/args");
                std::system(("cd " + shellQuote(emptyFolder) + " && " + shell + " < " + shellQuote(pasteFile) +
                             " >/dev/null 2>&1")
                                .c_str());
                EXPECT_EQ(recordedArguments(out()), started[0].arguments);
                EXPECT_TRUE(fs::is_empty(emptyFolder));
                fs::remove_all(emptyFolder);
                fs::create_directories(emptyFolder);
            }
        }
    }
    EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
}

// Catches a tooltip that shows a command when Play would start none (no port chosen, a path with a
// quote inside that names another program), and a copy made of such a text.
TEST_F(Play, WithNothingToStartTheLineSaysWhy)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "No Doom executable is chosen yet: choose one with the EXE button."},
        {stored("/games/we\"ird/port"), "Play would start nothing: Its path holds a double quote, so another program "
                                        "would start in its place. Rename the file or its folder and choose it "
                                        "again with the EXE button."},
    };
    for (const auto& [field, said] : cases) {
        SCOPED_TRACE(field);
        form->exePath.Text = field;
        const Form1::PlayCommandLine line = form->playCommandLine();
        EXPECT_FALSE(line.startable);
        EXPECT_EQ(line.commandLine, said);
        EXPECT_EQ(line.responseLines, "");
        form->copyCommandLine_click();
        EXPECT_TRUE(services.clipboard.empty());
    }
    EXPECT_FALSE(fileExists(responseFile()));
}

// Catches an argument list too long for the system started in part, reported as a missing
// executable or not at all: one message names the port and the number of files, and nothing starts.
TEST_F(Play, TooManyFilesForTheCommandLineAreToldAndNothingStarts)
{
    const std::string port = recordingPort("woof");
    form->exePath.Text = stored(port);
    form->IWAD.Text = stored("/usr/share/games/doom/freedoom2.wad");
    // Long enough for any system: more than 6 MB of arguments.
    const std::string folder = "/home/player/" + std::string(100, 'm') + "/";
    for (int i = 0; i < 32767; ++i) {
        form->wadlist[0].AddItem(stored(folder + "map " + std::to_string(i) + ".wad"));
        form->wadlist[1].AddItem(stored(folder + "fix " + std::to_string(i) + ".deh"));
    }
    form->play_click();
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(fileExists(out() + "/args"));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_EQ(services.messages[0].prompt,
              "woof gets the project's files on its command line, and 65535 files are more than the system "
              "allows there.\rNothing was started: remove some PWADs or patches to play.");
    // The response file was written as in every case.
    EXPECT_EQ(readBytes(responseFile()).size(), responseFileText(form->currentGame()).size());
}

// Catches closing that remembers only the last port Play started: an earlier port still reading
// loses the response file when the last one has ended already.
TEST_F(Play, ResponseFileKeptWhileAnyPortStartedMayStillReadIt)
{
    const std::string slow = recordingPort("slow port", dir->file("go"));
    writeRecordingPort(dir->file("quick port"), dir->file("quick"));
    fs::create_directories(dir->file("quick"));
    form->workingDirectory = dir->path();
    form->IWAD.Text = stored("/d/doom2.wad");

    form->exePath.Text = stored(slow);
    form->play_click();
    form->exePath.Text = stored(dir->file("quick port"));
    form->play_click();
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(waitForEnd(services, ids[1], 10s));
    EXPECT_TRUE(services.IsRunning(ids[0]));
    form->Form_Unload();
    EXPECT_TRUE(fileExists(responseFile()));

    writeBytes(dir->file("go"), "");
    ASSERT_TRUE(waitForEnd(services, ids[0], 10s));
    form->Form_Unload();
    EXPECT_FALSE(fileExists(responseFile()));
}

// Catches Play's own closing step deleting the response file under a port that still runs, or
// keeping it once the port has ended, and a registry that could not be written still followed by
// the project's second save (the clock moves at the port's start, so a second save would show).
TEST_F(Play, ItsClosingStepDeletesTheResponseFileOnlyOnceThePortHasEnded)
{
    struct Case {
        const char* name;
        bool portRuns;
        bool registryWritable;
        bool responseFileKept;
    };
    const Case cases[] = {
        {.name = "the port has ended", .portRuns = false, .registryWritable = true, .responseFileKept = false},
        {.name = "the port still runs", .portRuns = true, .registryWritable = true, .responseFileKept = true},
        {.name = "the registry can't be written",
         .portRuns = false,
         .registryWritable = false,
         .responseFileKept = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        form->Form_Load();
        form->workingDirectory = dir->path();
        form->exePath.Text = stored("/games/port");
        form->Text1.Text = "-fast";
        if (!c.registryWritable) {
            std::filesystem::remove(dir->file("launch.ini"));
            std::filesystem::create_directory(dir->file("launch.ini"));
        }
        services.now = "2026-12-22 10:00:00";
        services.shell = [this](const ProcessStart&) {
            services.now = "2026-12-22 10:00:01";
            return 4242L;
        };
        services.isRunning = [&c](long) { return c.portRuns; };

        form->play_click();

        EXPECT_EQ(fileExists(dir->file("whatever.rsp")), c.responseFileKept);
        const std::string saved = readBytes(dir->file("doom.cfg"));
        EXPECT_EQ(saved.rfind(";Last modified " +
                                  std::string(c.registryWritable ? "2026-12-22 10:00:01" : "2026-12-22 10:00:00"),
                              0),
                  0u)
            << saved;
        ASSERT_EQ(services.messages.size(), c.registryWritable ? 0u : 1u);
        if (!c.registryWritable) {
            EXPECT_NE(services.messages[0].prompt.find(dir->file("launch.ini")), std::string::npos);
        }
    }
}

} // namespace kw::test
