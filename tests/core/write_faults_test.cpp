#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "storage/text_file.h"
#include "support/fixture.h"
#include "support/unprivileged.h"

namespace kw::test {
namespace {

const std::string kRegistry = crlf({" 0 ", " 1 ", "Mine", "mine.cfg"});
const std::string kProject = crlf({";Last modified yesterday", "Version  2. 7. 0", "-warp 1 1", "\"/doom/port\"",
                                   "\"/doom/doom2.wad\"", "end", "\"/maps/a.wad\""});

using WriteFaults = FormTest;

// Catches settings lost silently, or old files damaged, when the program directory can't be written.
TEST_F(WriteFaults, AReadOnlyProgramDirectoryGivesOneMessageAndLosesNothing)
{
    writeBytes(dir->file("launch.ini"), kRegistry);
    writeBytes(dir->file("mine.cfg"), kProject);
    ::chmod(dir->path().c_str(), 0555);
    const ScenarioResult result = runWithoutPrivileges([this]() -> std::string {
        Form1& window = restart();
        window.Form_Load();
        if (window.Text1.Text != "-warp 1 1")
            return "start-up loaded the parameters " + window.Text1.Text;
        window.Text1.Text = "-changed";
        services.messages.clear();
        window.Form_Unload();
        if (services.messages.size() != 1 || services.messages[0].style != vbCritical)
            return "closing showed, instead of one critical message: " + promptsOf(services.messages);
        const std::string& text = services.messages[0].prompt;
        if (text.find(dir->file("launch.ini")) == std::string::npos ||
            text.find(dir->file("mine.cfg")) == std::string::npos ||
            text.find("Permission denied") == std::string::npos)
            return "the message does not name both files and the reason: " + text;
        return {};
    });
    ::chmod(dir->path().c_str(), 0755);
    ASSERT_TRUE(result.ran) << "could not drop privileges";
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(readBytes(dir->file("launch.ini")), kRegistry);
    EXPECT_EQ(readBytes(dir->file("mine.cfg")), kProject);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}), 2) << "a temporary file was left";
}

// Catches a project file that can't be replaced (a folder stands in its place) reported as saved.
TEST_F(WriteFaults, AProjectFileThatCannotBeReplacedIsReportedAndClosingStillCloses)
{
    writeBytes(dir->file("launch.ini"), kRegistry);
    std::filesystem::create_directory(dir->file("mine.cfg"));
    form->Form_Load();
    services.messages.clear();
    form->Form_Unload();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].prompt.find(dir->file("mine.cfg")), std::string::npos);
    EXPECT_EQ(readBytes(dir->file("launch.ini")), kRegistry);
    EXPECT_TRUE(std::filesystem::is_directory(dir->file("mine.cfg")));
}

// Catches a failure that has no error number of its own reported as another one, or without the
// errno that tells it apart: a project file that has become a loop of links is named with the
// system's words and its errno, and closing still saves the list.
TEST_F(WriteFaults, AFailureWithNoNumberOfItsOwnIsNamedByItsErrno)
{
    writeBytes(dir->file("launch.ini"), kRegistry);
    writeBytes(dir->file("mine.cfg"), kProject);
    form->Form_Load();
    std::filesystem::remove(dir->file("mine.cfg"));
    std::filesystem::create_symlink("mine.cfg", dir->file("mine.cfg"));
    services.messages.clear();
    form->Form_Unload();
    ASSERT_EQ(services.messages.size(), 1u) << promptsOf(services.messages);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_EQ(services.messages[0].prompt, "I couldn't save " + dir->file("mine.cfg") + "\r" + std::strerror(ELOOP) +
                                               " (system error " + std::to_string(ELOOP) +
                                               ")\rThe copy on disk, if there was one, is unchanged.");
    EXPECT_EQ(readBytes(dir->file("launch.ini")), kRegistry);
    EXPECT_TRUE(std::filesystem::is_symlink(dir->file("mine.cfg")));
}

// Catches a write that fails on a full disk and leaves a truncated file in place of the old one.
TEST(AtomicReplace, AFullDiskLeavesThePreviousFileWhole)
{
    TempDir mountPoint;
    if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this machine does not let the test mount a small tmpfs";
    const std::string path = mountPoint.file("doom.cfg");
    replaceFile(path, kProject);
    const std::string large(200 * 1024, 'x');
    try {
        replaceFile(path, large);
        ADD_FAILURE() << "a 200 KiB write fitted into 64 KiB";
    } catch (const VbError& error) {
        EXPECT_EQ(error.number(), errDiskFull);
        EXPECT_EQ(error.path(), path);
    }
    EXPECT_EQ(readBytes(path), kProject);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint.path()), {}), 1);
    ::umount(mountPoint.path().c_str());
}

// Catches a replaced file that loses the permissions the user gave it.
TEST(AtomicReplace, KeepsTheModeOfTheFileItReplaces)
{
    TempDir folder;
    const std::string path = folder.file("launch.ini");
    writeBytes(path, "old");
    ::chmod(path.c_str(), 0640);
    replaceFile(path, "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(readBytes(path), "new");
}

// Catches a save run as root in a folder of another user's that hands the files it replaces (and the
// copies it keeps) to root: the owner's next run could no longer save them ("Permission denied").
TEST_F(WriteFaults, RunAsRootTheReplacedFilesKeepTheirOwnerAndTheOwnersNextRunSaves)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user's, and only a replace run as root could "
                        "take it over";
    constexpr uid_t nobody = 65534;
    writeBytes(dir->file("launch.ini"), kRegistry);
    writeBytes(dir->file("mine.cfg"), crlf({"Version  9. 9. 9", "-from another version"}));
    for (const std::string& path : {dir->path(), dir->file("launch.ini"), dir->file("mine.cfg")})
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    ::chmod(dir->file("mine.cfg").c_str(), 0640);

    form->Form_Load();
    form->Text1.Text = "-by root";
    form->Form_Unload();
    ASSERT_EQ(services.messages.size(), 1u) << "the load message only: " << promptsOf(services.messages);
    for (const char* name : {"launch.ini", "mine.cfg", "mine.cfg.bak"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir->file(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, nobody) << name;
        EXPECT_EQ(st.st_gid, nobody) << name;
    }
    struct stat project {};
    ASSERT_EQ(::stat(dir->file("mine.cfg.bak").c_str(), &project), 0);
    EXPECT_EQ(project.st_mode & 0777, 0640u) << "the copy shows what its file hid";

    services.messages.clear();
    const ScenarioResult result = runWithoutPrivileges([this]() -> std::string {
        Form1& owners = restart();
        owners.Form_Load();
        owners.Text1.Text = "-by the owner";
        owners.Form_Unload();
        return services.messages.empty() ? std::string() : "the owner's run said " + promptsOf(services.messages);
    });
    ASSERT_TRUE(result.ran) << "could not drop privileges";
    EXPECT_EQ(result.failure, "");
    EXPECT_NE(readBytes(dir->file("mine.cfg")).find("\r\n-by the owner\r\n"), std::string::npos);
}

// Catches a reader that sees a half-written file while another process replaces it: a second copy
// of the program in the same folder must read the old bytes or the new ones, never a mix of them.
TEST(AtomicReplace, AReaderSeesTheOldBytesOrTheNewWhileAnotherProcessReplacesTheFile)
{
    TempDir folder;
    const std::string path = folder.file("launch.ini");
    std::string older;
    for (int i = 0; older.size() < 300 * 1024; ++i)
        older += "older line " + std::to_string(i) + "\r\n";
    const std::string newer(200 * 1024, 'n');
    replaceFile(path, older);

    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        try {
            for (long n = 0; std::chrono::steady_clock::now() < end; ++n)
                replaceFile(path, n % 2 == 0 ? newer : older);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }

    long reads = 0;
    long torn = 0;
    long failed = 0;
    int status = 0;
    for (bool writing = true; writing;) {
        // One more read after the writer ended, so the last state is read too.
        writing = ::waitpid(writer, &status, WNOHANG) == 0;
        try {
            const std::string bytes = readFile(path);
            if (bytes != older && bytes != newer)
                ++torn;
        } catch (const VbError&) {
            ++failed;
        }
        ++reads;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer failed";
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(failed, 0) << "of " << reads << " reads";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "a temporary file was left";
}

// Catches a settings file kept behind a symbolic link turned into a plain file by the replace, or
// given an execute bit that only a saved script gets.
TEST(AtomicReplace, WritesThroughASymbolicLinkAndKeepsTheTargetsMode)
{
    TempDir folder;
    std::filesystem::create_directory(folder.file("kept"));
    const std::string real = folder.file("kept/launch.ini");
    writeBytes(real, "old");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink("kept/launch.ini", folder.file("launch.ini"));
    replaceFile(folder.file("launch.ini"), "new");
    EXPECT_EQ(std::filesystem::read_symlink(folder.file("launch.ini")), "kept/launch.ini");
    EXPECT_EQ(readBytes(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("kept")), {}), 1);
}

// Catches start-up hanging on a FIFO or reading a device endlessly where a settings file should be.
TEST_F(WriteFaults, OnlyRegularFilesAreRead)
{
    writeBytes(dir->file("launch.ini"),
               crlf({" 0 ", " 2 ", "Fifo", "fifo.cfg", "Zero", "../../../../../../../dev/zero"}));
    ASSERT_EQ(::mkfifo(dir->file("fifo.cfg").c_str(), 0644), 0);
    form->Form_Load();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, "I had a problem loading the config file you specified.");
    form->Loading = true;
    form->Combo1.setListIndex(1);
    form->CurrentProject = 1;
    form->Loading = false;
    form->LoadProject();
    EXPECT_EQ(services.messages.size(), 2u);
}

// Catches a read-only project file replaced by the rename that an atomic save does.
TEST_F(WriteFaults, AReadOnlyProjectFileIsNotReplaced)
{
    writeBytes(dir->file("launch.ini"), kRegistry);
    writeBytes(dir->file("mine.cfg"), kProject);
    ::chmod(dir->path().c_str(), 0777);
    ::chmod(dir->file("launch.ini").c_str(), 0666);
    ::chmod(dir->file("mine.cfg").c_str(), 0444);
    const ScenarioResult result = runWithoutPrivileges([this]() -> std::string {
        Form1& window = restart();
        window.Form_Load();
        window.Text1.Text = "-changed";
        services.messages.clear();
        window.Form_Unload();
        if (services.messages.size() != 1 ||
            services.messages[0].prompt.find(dir->file("mine.cfg")) == std::string::npos)
            return "closing showed, instead of one message naming mine.cfg: " + promptsOf(services.messages);
        return {};
    });
    ASSERT_TRUE(result.ran) << "could not drop privileges";
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(readBytes(dir->file("mine.cfg")), kProject);
}

// A project file written by another version: it fails to load, so its first save keeps a copy.
const std::string kDamaged = crlf({"Version  9. 9. 9", "-from another version", "\"/doom/port\"", "\"/doom/doom2.wad\"",
                                   "\"/maps/p.deh\"", "end", "\"/maps/a.wad\""});

// Files the unprivileged scenario must change: the process running as root hands them to nobody.
void handToScenario(const std::vector<std::string>& paths)
{
    if (::geteuid() != 0)
        return;
    for (const auto& path : paths)
        ::chown(path.c_str(), 65534, 65534);
}

// Unlocks the folder (or file) a scenario locked, then closes the window: closing then shows nothing.
std::string closesQuietlyOnceUnlocked(Form1& window, ScriptedServices& services, const std::string& locked,
                                      mode_t unlocked = 0755)
{
    if (::chmod(locked.c_str(), unlocked) != 0)
        return "the lock could not be undone";
    services.messages.clear();
    window.Form_Unload();
    if (!services.messages.empty())
        return "closing once unlocked showed: " + promptsOf(services.messages);
    return {};
}

struct BackupCase {
    const char* what;
    std::vector<std::string> earlierCopies; // .bak.1, .bak.2, ... already there, kept as they are
    const char* copy;                       // where the copy of the damaged file must go
};

// Catches a .bak that can't be written blocking the save (the edits lost at closing), a copy
// written over an earlier numbered one, and a copy made again at a later save over our own file.
TEST_F(WriteFaults, AReadOnlyBackupGetsTheCopyUnderTheNextFreeNameAndTheSaveGoesOn)
{
    const BackupCase cases[] = {{"a read-only .bak", {}, "mine.cfg.bak.1"},
                                {"a read-only .bak and an earlier .bak.1", {"mine.cfg.bak.1"}, "mine.cfg.bak.2"}};
    for (const BackupCase& c : cases) {
        SCOPED_TRACE(c.what);
        freshRun();
        writeBytes(dir->file("launch.ini"), kRegistry);
        writeBytes(dir->file("mine.cfg"), kDamaged);
        writeBytes(dir->file("mine.cfg.bak"), "an old copy, read-only\r\n");
        ::chmod(dir->file("mine.cfg.bak").c_str(), 0444);
        for (const auto& earlier : c.earlierCopies)
            writeBytes(dir->file(earlier), "an earlier copy\r\n");
        handToScenario({dir->path(), dir->file("launch.ini"), dir->file("mine.cfg")});
        const ScenarioResult result = runWithoutPrivileges([this]() -> std::string {
            Form1& window = restart();
            window.Form_Load();
            if (services.messages.size() != 1)
                return "start-up showed, instead of the one loading message: " + promptsOf(services.messages);
            services.messages.clear();
            window.Text1.Text = "-first";
            window.Form_Unload();
            window.Text1.Text = "-second";
            window.Form_Unload();
            if (!services.messages.empty())
                return "the two closings showed: " + promptsOf(services.messages);
            return {};
        });
        ASSERT_TRUE(result.ran) << "could not drop privileges";
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(readBytes(dir->file(c.copy)), kDamaged);
        EXPECT_NE(readBytes(dir->file("mine.cfg")).find("\r\n-second\r\n"), std::string::npos);
        EXPECT_EQ(readBytes(dir->file("mine.cfg.bak")), "an old copy, read-only\r\n");
        for (const auto& earlier : c.earlierCopies)
            EXPECT_EQ(readBytes(dir->file(earlier)), "an earlier copy\r\n");
        // launch.ini, mine.cfg, the read-only .bak, the earlier copies and the one new copy.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}),
                  static_cast<long>(4 + c.earlierCopies.size()));
    }
}

// What the save of a project file that may not be written over before its copy says when no copy
// can be made.
std::string copyRefused(const std::string& path, const std::string& reason)
{
    return "I couldn't save " + path +
           "\rIt holds settings the window doesn't show, and I couldn't keep a copy of it "
           "first: " +
           reason;
}

struct CopyBlock {
    const char* what;
    const char* locked; // the file or folder whose mode keeps the copy from being made
    mode_t lockedMode;
    mode_t unlockedMode;
};

// Catches a save that writes over a file that failed to load once its copy can't be made (the
// project lost), a save point that does not report the refusal in its one message, a port started
// or a switch made after it, and a copy not made first at the save after the cause is gone.
TEST_F(WriteFaults, NoSavePointWritesOverAFileThatFailedToLoadUntilItsCopyIsMade)
{
    const CopyBlock cases[] = {
        {"a project file that may be written but not read", "mine.cfg", 0200, 0600},
        {"a program directory that can't be written", "", 0555, 0755},
    };
    for (const CopyBlock& c : cases) {
        SCOPED_TRACE(c.what);
        freshRun();
        writeBytes(dir->file("launch.ini"), crlf({" 0 ", " 2 ", "Mine", "mine.cfg", "Other", "other.cfg"}));
        writeBytes(dir->file("mine.cfg"), kDamaged);
        writeBytes(dir->file("other.cfg"), kProject);
        handToScenario({dir->path(), dir->file("launch.ini"), dir->file("mine.cfg"), dir->file("other.cfg")});
        const std::string locked = c.locked[0] == '\0' ? dir->path() : dir->file(c.locked);
        const ScenarioResult result = runWithoutPrivileges([&]() -> std::string {
            Form1& window = restart();
            if (::chmod(locked.c_str(), c.lockedMode) != 0)
                return "the copy could not be blocked";
            window.Form_Load();
            window.Text1.Text = "-edited";
            services.messages.clear();
            services.fileAnswers = {std::nullopt};
            window.exePath.Text = "\"/doom/port\"";
            window.batch_click();
            window.play_click();
            window.Combo1.setListIndex(1);
            if (window.CurrentProject != 0 || window.Combo1.ListIndex() != 0 || window.Text1.Text != "-edited")
                return "the switch left the project whose save was refused";
            window.Form_Unload();
            const std::string refused = copyRefused(dir->file("mine.cfg"), "Permission denied");
            bool eachSaveReported = services.messages.size() == 4;
            for (const MessageShown& message : services.messages)
                eachSaveReported = eachSaveReported && message.style == vbCritical &&
                                   message.prompt.find(refused) != std::string::npos;
            if (!eachSaveReported)
                return "instead of the refusal at Save to Batch, Play, the switch and closing, the messages were: " +
                       promptsOf(services.messages);
            if (!services.started.empty())
                return "Play started the port although its project was not saved";
            // The copy, made once the cause is gone, shows the file as it was until then.
            return closesQuietlyOnceUnlocked(window, services, locked, c.unlockedMode);
        });
        ::chmod(locked.c_str(), c.unlockedMode);
        ASSERT_TRUE(result.ran) << "could not drop privileges";
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(readBytes(dir->file("mine.cfg.bak")), kDamaged);
        EXPECT_NE(readBytes(dir->file("mine.cfg")).find("\r\n-edited\r\n"), std::string::npos);
        EXPECT_FALSE(fileExists(dir->file("mine.cfg.bak.1")));
    }
}

// Runs the scenario in a child process with a mount namespace of its own, where a tmpfs of the size
// given stands over the folder; nothing is checked (ran is false) where the system allows neither.
ScenarioResult runOnSmallTmpfs(const std::string& folder, const std::string& size,
                               const std::function<std::string()>& scenario)
{
    return runInChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        },
        scenario);
}

// Fills the file system that holds the file with it but for the bytes given; false when it can't.
bool fillAllBut(const std::string& path, off_t left)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string block(size_t {64} << 10, 'f');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0)
            break;
        size += n;
    }
    const bool full = errno == ENOSPC && size > left && ::ftruncate(fd, size - left) == 0;
    ::close(fd);
    return full;
}

// The names in a folder.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A comment line that makes a file far larger than the project the window saves in its place.
const std::string kBulk = ";" + std::string(size_t {1} << 20, 'x') + "\r\n";

struct KeptFileCase {
    const char* what;
    const char* kept;                                         // the file whose content the window does not hold
    std::function<void(const TempDir&)> write;                // the program directory's files before start-up
    std::function<void(Form1&, ScriptedServices&)> then = {}; // what the user does after start-up
};

// Catches a nearly full disk that lets the closing save (what the end of the session runs) write the
// window over a project file whose copy could not be made: the file lost, or cut to the project the
// window holds. The file must keep its bytes, the one message name it and the reason, and the first
// closing once space is freed make the copy before the save.
TEST_F(WriteFaults, OnAFullDiskAFileThatIsNotShownIsNotSavedOverUntilItsCopyIsMade)
{
    std::string pwads;
    for (int i = 0; i <= kMaxListEntries; ++i)
        pwads += "\"/maps/a.wad\"\r\n";
    const KeptFileCase cases[] = {
        {"written by another version", "mine.cfg",
         [](const TempDir& d) {
             writeBytes(d.file("launch.ini"), kRegistry);
             writeBytes(d.file("mine.cfg"), kDamaged + kBulk);
         }},
        {"a PWAD list past the most a list holds", "mine.cfg",
         [&pwads](const TempDir& d) {
             writeBytes(d.file("launch.ini"), kRegistry);
             writeBytes(d.file("mine.cfg"), crlf({"Version  2. 7. 0", "", "", "", "end"}) + pwads + kBulk);
         }},
        {"refused as another name of launch.ini, then a file of its own", "mine.cfg",
         [](const TempDir& d) {
             writeBytes(d.file("launch.ini"), kRegistry + kBulk);
             std::filesystem::create_hard_link(d.file("launch.ini"), d.file("mine.cfg"));
         }},
        {"the built-in project's, after a launch.ini start-up could not read", "doom.cfg",
         [](const TempDir& d) {
             writeBytes(d.file("launch.ini"), "not a list\r\n");
             writeBytes(d.file("doom.cfg"), kProject + kBulk);
         }},
        {"taken over by New, which empties its lists", "old.cfg",
         [](const TempDir& d) {
             writeBytes(d.file("launch.ini"), kRegistry);
             writeBytes(d.file("mine.cfg"), kProject);
             writeBytes(d.file("old.cfg"), kProject + kBulk);
         },
         [](Form1& window, ScriptedServices& services) {
             services.inputAnswers = {"Old"};
             services.fileAnswers = {joinPath(services.programDirectory, "old.cfg"), std::nullopt, std::nullopt};
             window.Command8_Click();
         }},
    };
    for (const KeptFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        freshRun();
        const ScenarioResult result = runOnSmallTmpfs(dir->path(), "8m", [&]() -> std::string {
            c.write(*dir);
            const std::string kept = dir->file(c.kept);
            const std::string original = readBytes(kept);
            // Room for the project the window saves, not for a copy of the file.
            if (!fillAllBut(dir->file("filler"), off_t {640} << 10))
                return "the tmpfs could not be filled";
            Form1& window = restart();
            window.Form_Load();
            if (c.then)
                c.then(window, services);
            if (window.Combo2.List(window.CurrentProject) != c.kept)
                return "the project shown is not the one of " + std::string(c.kept);
            window.Text1.Text = "-edited";
            services.messages.clear();
            const std::set<std::string> before = namesIn(dir->path());
            window.Form_Unload();
            const std::string expected =
                copyRefused(kept, std::strerror(ENOSPC)) + "\rThe copy on disk, if there was one, is unchanged.";
            if (readBytes(kept) != original)
                return std::string(c.kept) + " was written over without its copy";
            if (services.messages.size() != 1 || services.messages[0].prompt != expected ||
                services.messages[0].style != vbCritical)
                return "closing showed, instead of the one refusal naming " + std::string(c.kept) + ": " +
                       promptsOf(services.messages);
            if (namesIn(dir->path()) != before)
                return "closing left a file or took one away";

            // Space freed: the next closing keeps the copy, then saves.
            ::unlink(dir->file("filler").c_str());
            services.messages.clear();
            window.Form_Unload();
            if (!services.messages.empty())
                return "closing once space was freed showed: " + promptsOf(services.messages);
            if (!fileExists(kept + ".bak") || readBytes(kept + ".bak") != original)
                return "the copy is not the file as it was";
            if (readBytes(kept).find("\r\n-edited\r\n") == std::string::npos)
                return "the edit was not saved once the copy was made";
            if (fileExists(kept + ".bak.1"))
                return "a second copy was made";
            return {};
        });
        if (!result.ran)
            GTEST_SKIP() << "this machine does not let the test mount a small tmpfs in a mount namespace of its own";
        EXPECT_EQ(result.failure, "");
    }
}

// Catches an unreadable launch.ini written over although no copy of it could be kept (a read-only
// folder), a failure told otherwise than in the one critical message naming the file, and a copy
// never made once the folder can be written.
TEST_F(WriteFaults, AListThatCantBeKeptIsNotWrittenOverUntilItsCopyIsMade)
{
    const std::string damaged = crlf({" 5 ", " 2 ", "A", "a.cfg", "B"});
    writeBytes(dir->file("launch.ini"), damaged);
    handToScenario({dir->path(), dir->file("launch.ini")});
    ::chmod(dir->path().c_str(), 0555);
    const ScenarioResult result = runWithoutPrivileges([this, &damaged]() -> std::string {
        Form1& window = restart();
        window.Form_Load();
        const std::string expected = "I couldn't save " + dir->file("launch.ini") +
                                     "\rIt could not be read as a project list, and I couldn't keep a copy of it: "
                                     "Permission denied\rThe copy on disk, if there was one, is unchanged.";
        if (services.messages.size() != 1 || services.messages[0].prompt != expected ||
            services.messages[0].style != vbCritical)
            return "start-up showed, instead of one critical message naming launch.ini: " +
                   promptsOf(services.messages);
        if (readBytes(dir->file("launch.ini")) != damaged)
            return "launch.ini was written over without its copy";
        return closesQuietlyOnceUnlocked(window, services, dir->path());
    });
    ::chmod(dir->path().c_str(), 0755);
    ASSERT_TRUE(result.ran) << "could not drop privileges";
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(readBytes(dir->file("launch.ini.bak")), damaged);
    EXPECT_EQ(readBytes(dir->file("launch.ini")), crlf({"-1 ", " 1 ", "A", "a.cfg"}));
    EXPECT_FALSE(fileExists(dir->file("launch.ini.bak.1")));
}

} // namespace
} // namespace kw::test
