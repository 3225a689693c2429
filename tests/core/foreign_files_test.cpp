#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "storage/own_files.h"
#include "storage/text_file.h"
#include "support/fixture.h"
#include "support/unprivileged.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

const std::string kRegistry = crlf({" 0 ", " 1 ", "Mine", "mine.cfg"});
const std::string kProject = crlf({";Last modified yesterday", "Version  2. 7. 0", "-warp 1 1", "\"/doom/port\"",
                                   "\"/doom/doom2.wad\"", "end", "\"/maps/a.wad\""});

enum class Node { Fifo, Device };

struct SpecialCase {
    const char* link; // the file of the program directory that leads to the node
    Node node;
    bool unprivileged;
};

void PrintTo(const SpecialCase& c, std::ostream* os)
{
    *os << c.link << (c.node == Node::Fifo ? " to a FIFO" : " to a device")
        << (c.unprivileged ? " as nobody" : " as root");
}

std::string specialCaseName(const SpecialCase& c)
{
    return caseName(std::string(c.link) + (c.node == Node::Fifo ? " fifo" : " device") +
                    (c.unprivileged ? " nobody" : " root"));
}

class SpecialTargets : public FormTest, public ::testing::WithParamInterface<SpecialCase> {};

// Catches a save that renames a new file over a FIFO or a device a settings file leads to (as root
// against /dev/null, that replaces /dev/null for the whole system), leaves a temporary file beside
// it, or fails without the one message naming the file: after start-up, Play, Save to Batch and Exit
// the node is still what it was.
TEST_P(SpecialTargets, AreNeverReplacedAndTheMessageNamesThem)
{
    const SpecialCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    TempDir nodes("kw nodes ");
    ::chmod(nodes.path().c_str(), 0777);
    const std::string node = nodes.file(c.node == Node::Fifo ? "fifo" : "device");
    // A node of our own with the null device's numbers, never the real /dev/null; writable by anyone,
    // so that only what it is can stop a save.
    ASSERT_EQ(
        c.node == Node::Fifo ? ::mkfifo(node.c_str(), 0666) : ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ::chmod(node.c_str(), 0666);
    struct stat before {};
    ASSERT_EQ(::stat(node.c_str(), &before), 0);

    writeBytes(dir->file("launch.ini"), kRegistry);
    writeBytes(dir->file("mine.cfg"), kProject);
    const std::string link = dir->file(c.link);
    fs::remove(link);
    fs::create_symlink(node, link);
    if (c.unprivileged) {
        ::chmod(dir->path().c_str(), 0777);
        for (const auto& entry : fs::directory_iterator(dir->path()))
            ::lchown(entry.path().c_str(), 65534, 65534);
    }
    services.shell = [](const ProcessStart&) { return 4242L; };
    services.isRunning = [](long) { return false; };

    const auto scenario = [&]() -> std::string {
        Form1& window = restart();
        window.workingDirectory = dir->path();
        window.Form_Load();
        window.play_click();
        services.fileAnswers = {dir->file("game.bat")};
        window.batch_click();
        window.Form_Unload();
        const bool named = std::any_of(services.messages.begin(), services.messages.end(), [&](const MessageShown& m) {
            return m.style == vbCritical && m.title == "Kestrune Wadbrook" &&
                   m.prompt.find(link + "\r") != std::string::npos &&
                   m.prompt.find("It leads to " + node + ", a ") != std::string::npos &&
                   m.prompt.find(", not a regular file.") != std::string::npos;
        });
        if (!named)
            return "no message named " + link +
                   " and where it leads; the messages were: " + promptsOf(services.messages);
        return {};
    };
    const ScenarioResult result =
        c.unprivileged ? runWithoutPrivileges(scenario) : ScenarioResult {.ran = true, .failure = scenario()};
    ASSERT_TRUE(result.ran) << "could not drop privileges";
    EXPECT_EQ(result.failure, "");

    struct stat after {};
    ASSERT_EQ(::lstat(node.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(std::distance(fs::directory_iterator(nodes.path()), {}), 1) << "something was made beside the node";
    // Closing deletes a leftover response file by its name: only the link goes, never what it leads to.
    if (std::string(c.link) != "whatever.rsp") {
        EXPECT_EQ(fs::read_symlink(link), node);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialTargets,
    ::testing::Values(SpecialCase {"launch.ini", Node::Fifo, false}, SpecialCase {"launch.ini", Node::Device, true},
                      SpecialCase {"mine.cfg", Node::Device, false}, SpecialCase {"mine.cfg", Node::Fifo, true},
                      SpecialCase {"game.bat", Node::Fifo, false}, SpecialCase {"game.bat", Node::Device, true},
                      SpecialCase {"whatever.rsp", Node::Device, false},
                      SpecialCase {"whatever.rsp", Node::Fifo, true}),
    [](const auto& info) { return specialCaseName(info.param); });

// Catches a folder in a settings file's place reported with another reason than what stands there.
TEST(ReplaceFile, SaysWhatStandsWhereTheFileShouldBe)
{
    TempDir folder;
    fs::create_directory(folder.file("a folder"));
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0644), 0);
    fs::create_symlink("pipe", folder.file("link"));
    const std::pair<std::string, std::string> cases[] = {
        {folder.file("a folder"), "It is a folder, not a regular file."},
        {folder.file("pipe"), "It is a FIFO (named pipe), not a regular file."},
        {folder.file("link"), "It leads to " + folder.file("pipe") + ", a FIFO (named pipe), not a regular file."},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        try {
            replaceFile(path, "bytes");
            ADD_FAILURE() << "replaced";
        } catch (const VbError& error) {
            EXPECT_EQ(error.reason(), reason);
            EXPECT_EQ(error.path(), path);
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 3);
}

// How an own file is reached from the entry of the list.
enum class Reached {
    ByText,    // the entry spells it
    BySymlink, // the entry is a symbolic link to it (made for the case)
};

struct OwnFileCase {
    const char* description;
    // The entry of the list; "{dir}" stands for the program directory, "{folder}" for its name.
    std::string entry;
    Reached reached = Reached::ByText;
    std::string to = {};      // what a link made for the case leads to, as the link holds it ("{dir}" as above)
    bool holdsFolder = false; // refused as a name with a folder in it, before what it leads to
};

void PrintTo(const OwnFileCase& c, std::ostream* os)
{
    *os << c.description << ": " << c.entry;
}

class OwnFiles : public FormTest, public ::testing::WithParamInterface<OwnFileCase> {
protected:
    std::string spelled(std::string text) const
    {
        const std::string folder(nameOfPath(dir->path()));
        for (const auto& [mark, value] : {std::pair<std::string, std::string>("{dir}", dir->path()),
                                          std::pair<std::string, std::string>("{folder}", folder)}) {
            for (size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), value);
        }
        return text;
    }
};

// Catches a hand-edited list whose project file is one of the program's own (the executable, the
// list itself, the response file in another letter case, the lock) under any spelling or symbolic link read
// as a project or written over at Exit (Exit replaced the executable through "/kestrune-wadbrook"),
// a load that fails without its message, and the other projects of the list no longer saved.
TEST_P(OwnFiles, AreNeverReadOrWrittenAsAProject)
{
    const OwnFileCase& c = GetParam();
    const std::string own = spelled(c.entry);
    const std::string program = "\x7f"
                                "ELF the program itself";
    writeBytes(dir->file("kestrune-wadbrook"), program);
    writeBytes(dir->file(".kestrune-wadbrook.lock"), "4242\nkestrune-wadbrook\nhost\n");
    if (c.reached == Reached::BySymlink)
        fs::create_symlink(spelled(c.to), dir->file(own));
    const std::string listed = crlf({" 0 ", " 2 ", "Own", own, "Other", "other.cfg"});
    writeBytes(dir->file("launch.ini"), listed);
    writeBytes(dir->file("other.cfg"), kProject);
    const bool existed = fileExists(dir->file(own));
    const std::string ownBytes = existed ? readBytes(dir->file(own)) : std::string();
    const std::string reason = c.holdsFolder
                                   ? "A project file's name holds no folder: the file lies in the program directory."
                                   : "It is one of the launcher's own files, not a project file.";
    form->workingDirectory = dir->path();

    form->Form_Load();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, "I had a problem loading the config file you specified.");
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_EQ(form->CurrentProject, 0);

    // Leaving it for the other project: the switch can't save it and says so.
    services.messages.clear();
    form->Combo1.setListIndex(1);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, "I couldn't save " + dir->file(own) + "\r" + reason +
                                               "\rThe copy on disk, if there was one, is unchanged.");
    EXPECT_EQ(form->Text1.Text, "-warp 1 1");
    form->Text1.Text = "-edited";
    form->Form_Unload();
    EXPECT_NE(readBytes(dir->file("other.cfg")).find("\r\n-edited\r\n"), std::string::npos);

    // Back on it: Delete removes it from the list, and its file stays as it was.
    Form1& deleting = restart();
    deleting.workingDirectory = dir->path();
    writeBytes(dir->file("launch.ini"), listed);
    services.messages.clear();
    deleting.Form_Load();
    deleting.Command11_Click();
    EXPECT_EQ(deleting.Combo2.items(), std::vector<std::string> {"other.cfg"});
    EXPECT_EQ(deleting.Text1.Text, "-edited");
    deleting.Form_Unload();
    EXPECT_EQ(readBytes(dir->file("launch.ini")), crlf({" 0 ", " 1 ", "Other", "other.cfg"}));

    // Back on it, and out with Exit.
    Form1& again = restart();
    again.workingDirectory = dir->path();
    writeBytes(dir->file("launch.ini"), listed);
    services.messages.clear();
    again.Form_Load();
    again.Text1.Text = "-never written";
    again.Form_Unload();
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[1].prompt, "I couldn't save " + dir->file(own) + "\r" + reason +
                                               "\rThe copy on disk, if there was one, is unchanged.");
    EXPECT_EQ(readBytes(dir->file("launch.ini")), listed);
    EXPECT_EQ(readBytes(dir->file("kestrune-wadbrook")), program);
    EXPECT_EQ(readBytes(dir->file(".kestrune-wadbrook.lock")), "4242\nkestrune-wadbrook\nhost\n");
    if (existed)
        EXPECT_EQ(readBytes(dir->file(own)), ownBytes);
    else
        EXPECT_FALSE(fileExists(dir->file(own)));
    EXPECT_FALSE(fileExists(dir->file(own + ".bak")));
    EXPECT_FALSE(fileExists(dir->file("whatever.rsp")));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, OwnFiles,
    ::testing::Values(
        OwnFileCase {.description = "the executable", .entry = "kestrune-wadbrook"},
        OwnFileCase {.description = "the list", .entry = "launch.ini"},
        OwnFileCase {.description = "the response file in capitals", .entry = "WHATEVER.RSP"},
        OwnFileCase {.description = "the lock", .entry = ".kestrune-wadbrook.lock"},
        OwnFileCase {.description = "the executable at the root", .entry = "/kestrune-wadbrook", .holdsFolder = true},
        OwnFileCase {.description = "the lock at the root", .entry = "/.kestrune-wadbrook.lock", .holdsFolder = true},
        OwnFileCase {.description = "the executable absolute", .entry = "{dir}/kestrune-wadbrook", .holdsFolder = true},
        OwnFileCase {
            .description = "the list through the parent", .entry = "../{folder}/launch.ini", .holdsFolder = true},
        OwnFileCase {.description = "the list through dot", .entry = "./launch.ini", .holdsFolder = true},
        OwnFileCase {.description = "the list with a doubled slash", .entry = ".//launch.ini", .holdsFolder = true},
        OwnFileCase {.description = "a file in a folder", .entry = "maps/../launch.ini", .holdsFolder = true},
        OwnFileCase {.description = "a link to the list",
                     .entry = "mine.cfg",
                     .reached = Reached::BySymlink,
                     .to = "launch.ini"},
        OwnFileCase {.description = "an absolute link to the executable",
                     .entry = "mine.cfg",
                     .reached = Reached::BySymlink,
                     .to = "{dir}/kestrune-wadbrook"},
        OwnFileCase {.description = "a link through the parent to the lock",
                     .entry = "mine.cfg",
                     .reached = Reached::BySymlink,
                     .to = "../{folder}//.kestrune-wadbrook.lock"},
        OwnFileCase {.description = "a link to a response file not there yet",
                     .entry = "mine.cfg",
                     .reached = Reached::BySymlink,
                     .to = "Whatever.Rsp"}),
    [](const auto& info) { return caseName(info.param.description); });

// Catches a hard link to one of the program's own files written into by a save: it is another name
// of the file, which the load reads as any project file and the save replaces by renaming a new file
// over that name alone, so the program, the list, the lock and the response file keep their bytes.
TEST_F(FormTest, AHardLinkToAnOwnFileIsSavedAsAProjectOfItsOwn)
{
    const std::string program = "\x7f"
                                "ELF the program itself";
    const std::string lock = "4242\nkestrune-wadbrook\nhost\n";
    const std::string response = "-iwad \"/doom/doom2.wad\"\r\n";
    const TempDir elsewhere;
    for (const char* own : {"kestrune-wadbrook", "launch.ini", ".kestrune-wadbrook.lock", "Whatever.RSP"}) {
        SCOPED_TRACE(own);
        for (const auto& entry : fs::directory_iterator(dir->path()))
            fs::remove(entry.path());
        writeBytes(dir->file("kestrune-wadbrook"), program);
        writeBytes(dir->file(".kestrune-wadbrook.lock"), lock);
        writeBytes(dir->file("Whatever.RSP"), response);
        const std::string listed = crlf({" 0 ", " 1 ", "Mine", "mine.cfg"});
        writeBytes(dir->file("launch.ini"), listed);
        fs::create_hard_link(dir->file(own), dir->file("mine.cfg"));
        const std::string before = readBytes(dir->file(own));
        services.messages.clear();
        Form1& window = restart();
        // Closing deletes a response file in the working directory, which is elsewhere here.
        window.workingDirectory = elsewhere.path();

        window.Form_Load();
        EXPECT_EQ(promptsOf(services.messages), "\"I had a problem loading the config file you specified.\"");
        window.Text1.Text = "-saved";
        window.Form_Unload();

        EXPECT_EQ(readBytes(dir->file("mine.cfg.bak")), before);
        EXPECT_NE(readBytes(dir->file("mine.cfg")).find("\r\n-saved\r\n"), std::string::npos);
        EXPECT_EQ(fs::hard_link_count(dir->file("mine.cfg")), 1u);
        EXPECT_EQ(readBytes(dir->file("kestrune-wadbrook")), program);
        EXPECT_EQ(readBytes(dir->file(".kestrune-wadbrook.lock")), lock);
        EXPECT_EQ(readBytes(dir->file("Whatever.RSP")), response);
        EXPECT_EQ(readBytes(dir->file("launch.ini")), listed);
    }
}

using ProjectFileLinks = FormTest;

// Catches a project file that is another name of launch.ini (its load fails: it holds the list)
// saved over, once the list is replaced by a file of its own, without a copy of what it held:
// whatever that was, the window never showed it.
TEST_F(ProjectFileLinks, AProjectFileHardLinkedToTheListIsKeptBeforeItIsFirstSavedOver)
{
    const std::string listed = crlf({" 0 ", " 2 ", "Linked", "linked.cfg", "Other", "other.cfg"});
    writeBytes(dir->file("launch.ini"), listed);
    writeBytes(dir->file("other.cfg"), kProject);
    fs::create_hard_link(dir->file("launch.ini"), dir->file("linked.cfg"));

    form->Form_Load();
    ASSERT_EQ(promptsOf(services.messages), "\"I had a problem loading the config file you specified.\"");
    services.messages.clear();
    form->Text1.Text = "-typed";
    form->Form_Unload();

    EXPECT_EQ(promptsOf(services.messages), "none");
    EXPECT_EQ(readBytes(dir->file("launch.ini")), listed);
    EXPECT_EQ(readBytes(dir->file("linked.cfg.bak")), listed);
    EXPECT_NE(readBytes(dir->file("linked.cfg")).find("\r\n-typed\r\n"), std::string::npos);
    EXPECT_FALSE(fs::equivalent(dir->file("launch.ini"), dir->file("linked.cfg")));
    // Kept once: the next save is over the window's own file.
    form->Form_Unload();
    EXPECT_FALSE(fileExists(dir->file("linked.cfg.bak.1")));
}

// Catches the own-file check deciding by the name's text alone, or refusing a project file that only
// resembles one: the response file reached under another spelling through a symbolic link is
// refused, while links to other files, other names of an own file's inode and names that merely
// contain an own name are kept.
TEST(ProjectFileNames, AreJudgedByTheirTextAndWhereTheirLinksLead)
{
    TempDir program;
    TempDir elsewhere;
    const std::string executable = program.file("kestrune-wadbrook");
    writeBytes(executable, "the program");
    writeBytes(program.file("Whatever.RSP"), "-iwad \"/doom/doom2.wad\"\r\n");
    writeBytes(program.file("mine.cfg"), kProject);
    writeBytes(elsewhere.file("theirs.cfg"), kProject);
    fs::create_symlink("Whatever.RSP", program.file("response.cfg"));
    fs::create_hard_link(program.file("Whatever.RSP"), program.file("hard response.cfg"));
    fs::create_symlink(elsewhere.file("theirs.cfg"), program.file("linked.cfg"));
    fs::create_hard_link(program.file("mine.cfg"), program.file("hard mine.cfg"));
    fs::create_symlink(elsewhere.file("not yet.cfg"), program.file("dangling.cfg"));
    // A link to a file of another folder under an own name leads to no own file.
    fs::create_symlink(elsewhere.file("launch.ini"), program.file("their list.cfg"));
    const std::string own = "It is one of the launcher's own files, not a project file.";
    const std::string folder = "A project file's name holds no folder: the file lies in the program directory.";
    const std::pair<std::string, std::string> cases[] = {
        {"response.cfg", own},  {"hard response.cfg", ""},
        {"whatever.rsp", own},  {"", "The project has no file name."},
        {".", folder},          {"..", folder},
        {"mine.cfg", ""},       {"new.cfg", ""},
        {"linked.cfg", ""},     {"hard mine.cfg", ""},
        {"dangling.cfg", ""},   {"launch.ini.cfg", ""},
        {"Launch.ini", ""},     {"kestrune-wadbrook.cfg", ""},
        {"their list.cfg", ""},
    };
    for (const auto& [name, fault] : cases)
        EXPECT_EQ(projectFileNameFault(program.path(), name, executable), fault) << name;
}

} // namespace
} // namespace kw::test
