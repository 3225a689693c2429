#include <sys/mount.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "launch/batch_line.h"
#include "window/dialog_rules.h"
#include "support/fixture.h"
#include "support/port_scripts.h"
#include "support/unprivileged.h"

namespace kw::test {
namespace {

void fill(ListBox& list, const std::vector<ListBox::Entry>& entries)
{
    for (const auto& entry : entries) {
        list.AddItem(entry.text);
        list.setSelected(list.ListCount() - 1, entry.selected);
    }
}

ListBox::Entries entriesOf(const std::vector<ListBox::Entry>& entries)
{
    ListBox::Entries list;
    for (const auto& entry : entries)
        list.push_back(entry);
    return list;
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// While it lives, no file of this process may grow past the given size: a write past it fails with
// EFBIG partway, instead of raising a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    void (*previousHandler_)(int);
};

struct SpacingCase {
    const char* name;
    std::string executable = "\"/p\"";
    std::string iwad = "\"/i\"";
    std::vector<ListBox::Entry> pwads = {};
    std::vector<ListBox::Entry> patches = {};
    std::string parameters = "";
    std::string expected;
};

std::string scriptOf(const SpacingCase& c)
{
    return batchScript({.executable = c.executable,
                        .iwad = c.iwad,
                        .pwads = entriesOf(c.pwads),
                        .patches = entriesOf(c.patches),
                        .parameters = c.parameters});
}

class BatchTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        folder = dir->file("games");
        std::filesystem::create_directory(folder);
        target = folder + "/deathmatch.bat";
    }

    // The worked example with its Windows paths as Linux ones: "C:\Doom\port.exe" is "/Doom/port.exe".
    void fillExample()
    {
        form->exePath.Text = "\"/Doom/port.exe\"";
        form->IWAD.Text = "\"/Doom/doom2.wad\"";
        fill(form->wadlist[0], {{"\"/Maps/a.wad\"", true}, {"\"/Maps/b.wad\"", false}});
        fill(form->wadlist[1], {{"\"/Maps/c.deh\"", false}});
        form->Text1.Text = "-warp 1 1";
    }

    std::string folder;
    std::string target;
};

// The script of a project that holds only the executable "/p".
const std::string kSmallScript = "#!/bin/sh\n\"/p\" -iwad \n";
const std::string kOldBatch = "@\"/old/port.exe\" -iwad \"/old/doom.wad\" -file \"/old/a long old map name.wad\" ";

} // namespace

// Catches a wrong piece, a missing or extra space, a leading "@", or a wrong line end: the worked
// example as a script, every byte.
TEST_F(BatchTest, WritesTheWorkedExampleByteForByte)
{
    fillExample();
    services.fileAnswers = {target};
    form->batch_click();

    const std::string bytes = readBytes(target);
    const std::string line = "\"/Doom/port.exe\" -iwad \"/Doom/doom2.wad\" -file \"/Maps/a.wad\" \"/Maps/b.wad\""
                             "  -deh \"/Maps/c.deh\"  -warp 1 1";
    const std::string header = "#!/bin/sh\n";
    const std::string expected = header + line + "\n";
    // The script's line, between its first line and its line end: 116 characters with "C:" before
    // each of the five paths; without the drives 10 fewer, and without the "@" one fewer again.
    ASSERT_EQ(bytes.size() - header.size() - 1, 116u - 5 * 2 - 1);
    ASSERT_EQ(bytes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    EXPECT_EQ(bytes.substr(bytes.find("-deh") - 2, 2), "  ");
    EXPECT_EQ(bytes.substr(bytes.find("-warp") - 2, 2), "  ");
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
}

// Catches a spacing rule of the script's line gone wrong in one of the cases it spells out, a stored
// path that the shell would change (a variable expanded, a command run, a backslash or quote eaten),
// other text or the parameters escaped when they must stand as typed, and a port's own words after
// its stored path taken into the path (its quotes escaped).
TEST(BatchScript, TheLineIsItsPiecesWithOnlyStoredPathsEscaped)
{
    const std::vector<SpacingCase> cases = {
        {.name = "PWADs without patches or parameters",
         .pwads = {{"\"/a\"", false}, {"\"/b\"", false}},
         .expected = "\"/p\" -iwad \"/i\" -file \"/a\" \"/b\" "},
        {.name = "only parameters", .parameters = "-warp 1", .expected = "\"/p\" -iwad \"/i\" -warp 1"},
        {.name = "both lists and the parameters empty", .expected = "\"/p\" -iwad \"/i\""},
        {.name = "everything empty", .executable = "", .iwad = "", .expected = " -iwad "},
        {.name = "parameters of spaces alone", .parameters = "  ", .expected = "\"/p\" -iwad \"/i\"   "},
        {.name = "an empty IWAD with PWADs",
         .iwad = "",
         .pwads = {{"\"/a\"", false}},
         .expected = "\"/p\" -iwad  -file \"/a\" "},
        {.name = "only patches, with parameters",
         .patches = {{"\"/c\"", false}},
         .parameters = "-fast",
         .expected = "\"/p\" -iwad \"/i\" -deh \"/c\"  -fast"},
        {.name = "PWADs and patches, no parameters",
         .pwads = {{"\"/a\"", false}},
         .patches = {{"\"/c\"", false}},
         .expected = "\"/p\" -iwad \"/i\" -file \"/a\"  -deh \"/c\" "},
        {.name = "unselected entries written as well as selected ones",
         .pwads = {{"\"/a\"", true}, {"\"/b\"", false}, {"\"/c\"", true}},
         .patches = {{"\"/d\"", false}, {"\"/e\"", true}},
         .expected = "\"/p\" -iwad \"/i\" -file \"/a\" \"/b\" \"/c\"  -deh \"/d\" \"/e\" "},
        {.name = "entries and fields as held, unquoted and with spaces",
         .executable = "/my port",
         .iwad = "/my doom.wad",
         .pwads = {{"/maps/my map.wad", false}},
         .parameters = " -nomonsters ",
         .expected = "/my port -iwad /my doom.wad -file /maps/my map.wad   -nomonsters "},
        // Escapes
        {.name = "every special character inside stored paths",
         .executable = "\"/g $HOME/p`id`\"",
         .iwad = "\"/i\\d\"",
         .pwads = {{"\"/m/say \"hi\".wad\"", false}},
         .patches = {{"\"/$(x)\\\\.deh\"", false}},
         .expected = "\"/g \\$HOME/p\\`id\\`\" -iwad \"/i\\\\d\" -file \"/m/say \\\"hi\\\".wad\""
                     "  -deh \"/\\$(x)\\\\\\\\.deh\" "},
        {.name = "the port's own words after its stored path stand as typed",
         .executable = "\"/g $x/port\" -config \"my dir/a.cfg\"",
         .iwad = "",
         .expected = "\"/g \\$x/port\" -config \"my dir/a.cfg\" -iwad "},
        {.name = "a quote inside the port's stored path leaves it one path",
         .executable = "\"/games/we\" ird/port\"",
         .iwad = "",
         .expected = "\"/games/we\\\" ird/port\" -iwad "},
        {.name = "text not in stored-path form stands as typed",
         .executable = "$HOME/port",
         .iwad = "\"/i",
         .pwads = {{"\"", false}, {"a\"b\"", false}},
         .patches = {{"'/my patch.deh'", false}},
         .expected = "$HOME/port -iwad \"/i -file \" a\"b\"  -deh '/my patch.deh' "},
        {.name = "the parameters stand as typed",
         .iwad = "\"\"",
         .parameters = "-config \"$HOME/my.cfg\" `x` \\",
         .expected = "\"/p\" -iwad \"\" -config \"$HOME/my.cfg\" `x` \\"},
    };
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scriptOf(c), "#!/bin/sh\n" + c.expected + "\n");
    }
}

// Catches a character to escape missed, or an outer quote escaped, where the build looks at many
// bytes at once: stored paths of every length up to three blocks of sixteen, each special
// character at every position, and the same paths with nothing to escape.
TEST(BatchScript, EscapesAtEveryLengthAndPosition)
{
    for (size_t size = 2; size <= 50; ++size) {
        for (size_t at = 0; at + 2 <= size; ++at) {
            for (const char special : {'\\', '$', '`', '"', 'x'}) {
                std::string inside(size - 2, 'a');
                if (at < inside.size())
                    inside[at] = special;
                std::string escaped;
                for (const char c : inside)
                    escaped += (c == 'a' || c == 'x') ? std::string(1, c) : std::string {'\\', c};
                const std::string stored = "\"" + inside + "\"";
                ASSERT_EQ(batchScript({.executable = stored}), "#!/bin/sh\n\"" + escaped + "\" -iwad \n")
                    << "size " << size << ", position " << at << ", character " << special;
            }
        }
    }
    // Escapes that outgrow the room the build set aside for the script.
    Game game;
    game.pwads.push_back("\"" + std::string(300, '$') + "\"");
    std::string escaped;
    for (int i = 0; i < 300; ++i)
        escaped += "\\$";
    EXPECT_EQ(batchScript(game), "#!/bin/sh\n -iwad  -file \"" + escaped + "\" \n");
}

// Catches a saved script that the system can't start, or one through which the port gets other
// arguments than the project holds: the script is started directly (exec, no shell in between) and
// a recording port must get -iwad, the IWAD, -file, each PWAD, -deh, each patch, then the parameters
// as the shell splits them, from paths holding spaces, $HOME, a backtick, a backslash and a quote.
TEST_F(BatchTest, TheSavedScriptStartsThePortWithTheProjectsArgumentList)
{
    const std::string odd = dir->file("games of $HOME `id` \\ \"odd\"");
    std::filesystem::create_directories(odd);
    const std::string port = odd + "/my port";
    const std::string records = dir->file("records");
    std::filesystem::create_directories(records);
    writeRecordingPort(port, records);
    const std::vector<std::string> pwads = {odd + "/map one.wad", odd + "/$PATH.wad"};
    const std::vector<std::string> patches = {odd + "/a `b`.deh", odd + "/back\\slash \\$x.deh"};
    const auto stored = [](const std::string& path) { return "\"" + path + "\""; };
    form->exePath.Text = stored(port);
    form->IWAD.Text = stored(odd + "/doom2.wad");
    for (const auto& path : pwads)
        form->wadlist[0].AddItem(stored(path));
    for (const auto& path : patches)
        form->wadlist[1].AddItem(stored(path));
    form->Text1.Text = "-warp 1  1 -config \"my settings.cfg\"";
    services.fileAnswers = {folder + "/game"};
    form->batch_click();
    ASSERT_EQ(services.messages.size(), 1u);

    const std::string script = folder + "/game.bat";
    char* const argv[] = {const_cast<char*>(script.c_str()), nullptr};
    char home[] = "HOME=/home/somebody else";
    char path[] = "PATH=/usr/bin:/bin";
    char* const envp[] = {home, path, nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, script.c_str(), &quiet, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));

    EXPECT_EQ(recordedArguments(records),
              (std::vector<std::string> {"-iwad", odd + "/doom2.wad", "-file", pwads[0], pwads[1], "-deh", patches[0],
                                         patches[1], "-warp", "1", "1", "-config", "my settings.cfg"}));
}

// Catches a wrong name completion: a dot anywhere in the file name counts as an extension.
TEST(BatchLine, BatExtensionOnlyForNamesWithoutADot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/games/dm", "/games/dm.bat"},
        {"/games/dm.bat", "/games/dm.bat"},
        {"/games/DM.BAT", "/games/DM.BAT"},
        {"/games/my.game", "/games/my.game"},
        {"/games/.hidden", "/games/.hidden"},
        {"/games/dm.", "/games/dm."},
        {"/my.games/dm", "/my.games/dm.bat"},
        {"/games/dm two", "/games/dm two.bat"},
        {"dm", "dm.bat"},
    };
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(withDefaultExtension(chosen, kBatchExtension), written) << chosen;
}

// Catches the project not saved first, loader set up otherwise, a wrong confirmation, a selection
// changed, or the working directory left where it was.
TEST_F(BatchTest, SavesTheProjectSetsUpLoaderAndConfirmsWithTheFullPath)
{
    fillExample();
    form->loader.FileName = "/Doom/port.exe";
    form->loader.InitDir = "/Doom";
    services.onDialog = [this](const DialogShown&) {
        EXPECT_NE(readBytes(dir->file("doom.cfg")).find("\r\n-warp 1 1\r\n"), std::string::npos);
        EXPECT_FALSE(fileExists(target));
    };
    services.fileAnswers = {target};
    form->batch_click();

    ASSERT_EQ(services.dialogs.size(), 1u);
    const DialogShown& shown = services.dialogs[0];
    EXPECT_TRUE(shown.save);
    EXPECT_EQ(shown.fileName, "");
    EXPECT_EQ(shown.title, "Type a Batch file name");
    EXPECT_EQ(shown.filter, "Batch files (.bat)|*.bat");
    EXPECT_EQ(shown.flags, cdlOverwritePrompt | cdlHideReadOnly);
    EXPECT_EQ(shown.initDir, "/Doom");
    EXPECT_EQ(form->loader.FileName, target);
    EXPECT_EQ(form->loader.DialogTitle, "Type a Batch file name");

    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt,
              "Your batch file is ready.  Double click:\r" + target + "\rto play your game.");
    EXPECT_EQ(services.messages[0].style, vbOKOnly);
    EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");

    EXPECT_TRUE(form->wadlist[0].Selected(0));
    EXPECT_FALSE(form->wadlist[0].Selected(1));
    EXPECT_FALSE(form->wadlist[1].Selected(0));
    EXPECT_EQ(std::filesystem::path(form->workingDirectory), std::filesystem::path(folder));
}

// Catches a cancel that writes a file, shows a message, moves the working directory or touches the window.
TEST_F(BatchTest, CancelWritesNothingAndShowsNothing)
{
    fillExample();
    const auto before = form->workingDirectory;
    services.fileAnswers = {std::nullopt};
    form->batch_click();

    EXPECT_TRUE(namesIn(folder).empty());
    EXPECT_EQ(namesIn(dir->path()), (std::set<std::string> {"doom.cfg", "games"}));
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(form->workingDirectory, before);
    EXPECT_EQ(form->exePath.Text, "\"/Doom/port.exe\"");
    EXPECT_EQ(form->wadlist[0].ListCount(), 2);
    EXPECT_EQ(form->Text1.Text, "-warp 1 1");
}

// Catches a typed name without an extension written as typed, an existing file written over in
// place, so that the tail of a longer old content remains, or the confirmation naming another file.
TEST_F(BatchTest, TheChosenFileGetsTheWholeScript)
{
    struct Case {
        const char* name;
        std::string answer;
        std::string old; // the file there before, if any
    };
    // The fresh window first: the second case finds the dialog as the first one left it.
    const Case cases[] = {
        {.name = "a name without an extension", .answer = folder + "/deathmatch", .old = ""},
        {.name = "an existing longer file",
         .answer = target,
         .old = kOldBatch + "\r\n" + std::string(4096, 'x') + "\r\n"},
    };
    form->exePath.Text = "\"/p\"";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(target);
        if (!c.old.empty())
            writeBytes(target, c.old);
        services.messages.clear();
        services.fileAnswers = {c.answer};
        form->batch_click();
        EXPECT_EQ(namesIn(folder), std::set<std::string> {"deathmatch.bat"});
        EXPECT_EQ(readBytes(target), kSmallScript);
        EXPECT_EQ(form->loader.FileName, target);
        EXPECT_EQ(form->loader.FileTitle, "deathmatch.bat");
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].prompt,
                  "Your batch file is ready.  Double click:\r" + target + "\rto play your game.");
    }
}

// Catches a failing project save that stops the batch file, or one that passes without a word.
TEST_F(BatchTest, FailingProjectSaveIsReportedAndTheBatchFileStillWritten)
{
    std::filesystem::create_directory(dir->file("doom.cfg"));
    form->exePath.Text = "\"/p\"";
    services.fileAnswers = {target};
    form->batch_click();

    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_NE(services.messages[0].prompt.find(dir->file("doom.cfg")), std::string::npos);
    EXPECT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(readBytes(target), kSmallScript);
    EXPECT_EQ(services.messages[1].prompt.rfind("Your batch file is ready.", 0), 0u);
}

// Whether a Save to Batch whose script could not be written showed one critical message naming
// the file; otherwise what it showed.
::testing::AssertionResult writeFailureShown(const ScriptedServices& services, const std::string& file)
{
    if (services.messages.size() != 1)
        return ::testing::AssertionFailure() << "instead of one message, these: " << promptsOf(services.messages);
    if (services.messages[0].style != vbCritical)
        return ::testing::AssertionFailure() << "the message is not critical: " << promptsOf(services.messages);
    if (services.messages[0].prompt.rfind("I couldn't save " + file + "\r", 0) != 0)
        return ::testing::AssertionFailure()
               << "the message does not name " << file << ": " << promptsOf(services.messages);
    return ::testing::AssertionSuccess();
}

// Catches a script that was not written passing without a word (or with the confirmation), a half
// file or a stray temporary file left, and a read-only batch file replaced anyway because its folder
// allows renaming over it or written in place because its folder does not.
TEST_F(BatchTest, AScriptThatCannotBeWrittenIsNamedInOneMessageAndTheOldFileKept)
{
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
    };
    fillExample();
    ::chmod(dir->path().c_str(), 0777);
    for (const Case& c :
         {Case {"read-only file in a read-only folder", 0555, 0444}, Case {"read-only file", 0777, 0444}}) {
        SCOPED_TRACE(c.name);
        ::chmod(folder.c_str(), 0777);
        std::filesystem::remove(target);
        writeBytes(target, kOldBatch);
        ::chmod(target.c_str(), c.fileMode);
        ::chmod(folder.c_str(), c.folderMode);
        services.fileAnswers = {target};
        services.messages.clear();
        const ScenarioResult result = runWithoutPrivileges([this]() -> std::string {
            form->batch_click();
            return failureOf(writeFailureShown(services, target));
        });
        ASSERT_TRUE(result.ran) << "could not drop privileges";
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(readBytes(target), kOldBatch);
        EXPECT_EQ(namesIn(folder), std::set<std::string> {"deathmatch.bat"});
    }
    ::chmod(folder.c_str(), 0777);

    SCOPED_TRACE("the chosen folder is a file");
    writeBytes(folder + "/notes.txt", "keep");
    services.fileAnswers = {folder + "/notes.txt/deathmatch.bat"};
    services.messages.clear();
    form->batch_click();
    EXPECT_TRUE(writeFailureShown(services, folder + "/notes.txt/deathmatch.bat"));
    EXPECT_EQ(readBytes(folder + "/notes.txt"), "keep");
}

// Catches a write that fails partway (a file size limit, a full disk) leaving a cut-off batch file
// or its temporary file behind, also where the file is written in place, or passing without a word.
TEST_F(BatchTest, AWriteFailingPartwayIsNamedAndLeavesNoHalfFile)
{
    // No project is current, so only the batch file meets the limits.
    form->CurrentProject = -1;
    form->exePath.Text = "\"/p\"";
    fill(form->wadlist[0], std::vector<ListBox::Entry>(4000, {"\"/maps/a map with a long name.wad\"", false}));

    writeBytes(target, kOldBatch);
    services.fileAnswers = {target};
    {
        const FileSizeLimit limit(16384);
        form->batch_click();
    }
    EXPECT_TRUE(writeFailureShown(services, target));
    EXPECT_EQ(readBytes(target), kOldBatch);
    EXPECT_EQ(namesIn(folder), std::set<std::string> {"deathmatch.bat"});

    // Written in place, because its folder takes no temporary file: the old script is put back,
    // with its mode, so the message's "unchanged" is true.
    ::chmod(dir->path().c_str(), 0777);
    ::chmod(target.c_str(), 0666);
    // The script is the user's own, also where the scenario runs as nobody, so its mode may be set.
    if (::geteuid() == 0)
        ::lchown(target.c_str(), 65534, 65534);
    ::chmod(folder.c_str(), 0555);
    services.messages.clear();
    services.fileAnswers = {target};
    ScenarioResult inPlace;
    {
        const FileSizeLimit limit(16384);
        inPlace = runWithoutPrivileges([this]() -> std::string {
            form->batch_click();
            const std::string shown = failureOf(writeFailureShown(services, target));
            if (!shown.empty())
                return shown;
            return services.messages[0].prompt.find("is unchanged.") == std::string::npos
                       ? "the message does not say the script is unchanged: " + services.messages[0].prompt
                       : std::string();
        });
    }
    ::chmod(folder.c_str(), 0777);
    ASSERT_TRUE(inPlace.ran) << "could not drop privileges";
    EXPECT_EQ(inPlace.failure, "");
    EXPECT_EQ(readBytes(target), kOldBatch);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(namesIn(folder), std::set<std::string> {"deathmatch.bat"});

    TempDir full;
    if (::mount("tmpfs", full.path().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this machine does not let the test mount a small tmpfs";
    const std::string onFullDisk = full.file("deathmatch.bat");
    writeBytes(onFullDisk, kOldBatch);
    services.fileAnswers = {onFullDisk};
    services.messages.clear();
    form->batch_click();
    EXPECT_TRUE(writeFailureShown(services, onFullDisk));
    EXPECT_NE(services.messages[0].prompt.find("space"), std::string::npos) << services.messages[0].prompt;
    EXPECT_EQ(readBytes(onFullDisk), kOldBatch);
    EXPECT_EQ(namesIn(full.path()), std::set<std::string> {"deathmatch.bat"});
    ::umount(full.path().c_str());
}

// Catches a script written without a port (it starts nothing), the Save dialog shown first, or
// another message than Play's; the project is still saved first, and a port that is named but not
// there yet is written as it stands.
TEST_F(BatchTest, AnEmptyExecutableFieldGetsPlaysMessageAndNoScript)
{
    fillExample();
    form->exePath.Text.clear();
    form->batch_click();

    EXPECT_TRUE(services.dialogs.empty());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt,
              "I couldn't find the Doom executable.\rTry using the browse button to find it.");
    EXPECT_EQ(services.messages[0].style, vbOKOnly);
    EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
    EXPECT_TRUE(namesIn(folder).empty());
    EXPECT_NE(readBytes(dir->file("doom.cfg")).find("\r\n-warp 1 1\r\n"), std::string::npos);

    form->exePath.Text = "\"/not/there/yet\"";
    services.messages.clear();
    services.fileAnswers = {target};
    form->batch_click();
    EXPECT_EQ(readBytes(target).rfind("#!/bin/sh\n\"/not/there/yet\" -iwad ", 0), 0u);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt.rfind("Your batch file is ready.", 0), 0u);
}

// Catches a saved script that can't be run (no execute bit where the read bit is, on a new file or
// a replaced one), a symbolic link replaced by a plain file instead of written through, and a
// writable script refused, or a temporary file left, because its folder is locked.
TEST_F(BatchTest, ReplacedScriptsAreExecutableAndWrittenWhereTheyLive)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string written; // the file that must then hold the script
        mode_t mode;
        bool lockedFolder;
    };
    const std::string real = folder + "/real dir/game.sh";
    const std::vector<Case> cases = {
        {.name = "a new file", .prepare = [] {}, .written = target, .mode = 0755, .lockedFolder = false},
        {.name = "a replaced file keeps its mode and gains execute where it reads",
         .prepare =
             [this] {
                 writeBytes(target, kOldBatch);
                 ::chmod(target.c_str(), 0604);
             },
         .written = target,
         .mode = 0705,
         .lockedFolder = false},
        {.name = "a replaced private file",
         .prepare =
             [this] {
                 writeBytes(target, kOldBatch);
                 ::chmod(target.c_str(), 0640);
             },
         .written = target,
         .mode = 0750,
         .lockedFolder = false},
        {.name = "a symbolic link is written through",
         .prepare =
             [this, &real] {
                 writeBytes(real, kOldBatch);
                 ::chmod(real.c_str(), 0644);
                 std::filesystem::create_symlink("real dir/game.sh", target);
             },
         .written = real,
         .mode = 0755,
         .lockedFolder = false},
        {.name = "a dangling symbolic link gets its target",
         .prepare = [this] { std::filesystem::create_symlink("real dir/game.sh", target); },
         .written = real,
         .mode = 0755,
         .lockedFolder = false},
        {.name = "a writable file in a locked folder is written in place",
         .prepare =
             [this] {
                 writeBytes(target, kOldBatch + std::string(4096, 'x'));
                 ::chmod(target.c_str(), 0644);
             },
         .written = target,
         .mode = 0755,
         .lockedFolder = true},
    };
    const mode_t savedMask = ::umask(022);
    fillExample();
    const std::string script = batchScript(form->currentGame());
    ::chmod(dir->path().c_str(), 0777);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(folder.c_str(), 0777);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/real dir");
        c.prepare();
        // The files are the user's own, also where the scenario runs as nobody.
        if (::geteuid() == 0) {
            ::lchown(folder.c_str(), 65534, 65534);
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                ::lchown(entry.path().c_str(), 65534, 65534);
        }
        if (c.lockedFolder)
            ::chmod(folder.c_str(), 0555);
        services.fileAnswers = {target};
        services.messages.clear();
        const ScenarioResult result = runWithoutPrivileges([this]() -> std::string {
            form->batch_click();
            if (services.messages.size() != 1)
                return "instead of the confirmation alone, the messages were: " + promptsOf(services.messages);
            return {};
        });
        ::chmod(folder.c_str(), 0777);
        ASSERT_TRUE(result.ran) << "could not drop privileges";
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(readBytes(c.written), script);
        struct stat st {};
        ASSERT_EQ(::stat(c.written.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.written != target) {
            EXPECT_TRUE(std::filesystem::is_symlink(target));
            EXPECT_EQ(std::filesystem::read_symlink(target), "real dir/game.sh");
        }
        EXPECT_EQ(namesIn(folder), (std::set<std::string> {"deathmatch.bat", "real dir"}));
        EXPECT_EQ(namesIn(folder + "/real dir").size(), c.written == real ? 1u : 0u);
    }
    ::umask(savedMask);
}

} // namespace kw::test
