#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
    const int result = runWithoutPrivileges([this] {
        Form1& window = restart();
        window.Form_Load();
        if (window.Text1.Text != "-warp 1 1")
            return 1;
        window.Text1.Text = "-changed";
        services.messages.clear();
        int16_t cancel = 0;
        window.Form_Unload(cancel);
        if (services.messages.size() != 1 || services.messages[0].style != 16)
            return 2;
        const std::string& text = services.messages[0].prompt;
        if (text.find(dir->file("launch.ini")) == std::string::npos || text.find(dir->file("mine.cfg")) == std::string::npos ||
            text.find("Permission denied") == std::string::npos)
            return 3;
        return 0;
    });
    ::chmod(dir->path().c_str(), 0755);
    ASSERT_NE(result, -1) << "could not drop privileges";
    EXPECT_EQ(result, 0);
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
    int16_t cancel = 0;
    form->Form_Unload(cancel);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].prompt.find(dir->file("mine.cfg")), std::string::npos);
    EXPECT_EQ(readBytes(dir->file("launch.ini")), kRegistry);
    EXPECT_TRUE(std::filesystem::is_directory(dir->file("mine.cfg")));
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
    writeBytes(dir->file("launch.ini"), crlf({" 0 ", " 2 ", "Fifo", "fifo.cfg", "Zero", "../../../../../../../dev/zero"}));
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
    const int result = runWithoutPrivileges([this] {
        Form1& window = restart();
        window.Form_Load();
        window.Text1.Text = "-changed";
        services.messages.clear();
        int16_t cancel = 0;
        window.Form_Unload(cancel);
        if (services.messages.size() != 1 || services.messages[0].prompt.find(dir->file("mine.cfg")) == std::string::npos)
            return 1;
        return 0;
    });
    ASSERT_NE(result, -1) << "could not drop privileges";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBytes(dir->file("mine.cfg")), kProject);
}

} // namespace
} // namespace kw::test
