#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/folder_lock.h"
#include "storage/registry.h"
#include "support/fixture.h"
#include "support/unprivileged.h"

extern char** environ;

namespace kw::test {
namespace {

using State = FolderLock::State;

bool folderIsEmpty(const std::string& folder)
{
    return std::filesystem::is_empty(folder);
}

} // namespace

// Catches a lock that a second taker gets by another spelling of the folder (a link, "/."), one
// that leaves a file in the folder, and one still held once its holder let it go.
TEST(FolderLock, OneHolderPerFolderByAnyPathAndNothingMadeInIt)
{
    TempDir folder;
    TempDir links;
    std::filesystem::create_directory_symlink(folder.path(), links.file("link"));
    {
        FolderLock first;
        ASSERT_EQ(first.take(folder.path()), State::Held) << first.problem();
        EXPECT_TRUE(folderIsEmpty(folder.path()));
        for (const std::string& spelling : {folder.path(), folder.path() + "/.", links.file("link")}) {
            SCOPED_TRACE(spelling);
            EXPECT_EQ(FolderLock().take(spelling), State::HeldByAnother);
        }
    }
    EXPECT_EQ(FolderLock().take(folder.path()), State::Held);
    EXPECT_TRUE(folderIsEmpty(folder.path()));
}

// Catches a lock that outlives its holder: one that was killed, or one that a program it started
// inherited (a port that plays on after the program ends would keep every later start out).
TEST(FolderLock, TheHoldersEndLetsItGoWhateverItStarted)
{
    TempDir folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FolderLock lock;
        if (lock.take(folder.path()) == State::Held)
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not take the lock";

    auto held = std::make_unique<FolderLock>();
    ASSERT_EQ(held->take(folder.path()), State::Held) << "a killed holder kept it";
    pid_t started = 0;
    char sleep[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleep, seconds, nullptr};
    ASSERT_EQ(::posix_spawn(&started, sleep, nullptr, nullptr, argv, environ), 0);
    held.reset();
    EXPECT_EQ(FolderLock().take(folder.path()), State::Held) << "a program started by the holder kept it";
    ::kill(started, SIGKILL);
    ::waitpid(started, nullptr, 0);
}

// Catches the lock file (taken where the file system can't lock a folder) that lets a second taker
// in or stays held once its holder let go, and a folder where it can't be made that gives no reason.
TEST(FolderLock, TheLockFileHoldsTheFolderAndSaysWhyItCantBeMade)
{
    TempDir folder;
    {
        FolderLock first;
        ASSERT_EQ(first.takeInLockFile(folder.path()), State::Held) << first.problem();
        EXPECT_TRUE(fileExists(folder.file(kLockFileName)));
        EXPECT_EQ(FolderLock().takeInLockFile(folder.path()), State::HeldByAnother);
    }
    EXPECT_EQ(FolderLock().takeInLockFile(folder.path()), State::Held);

    TempDir readOnly;
    ::chmod(readOnly.path().c_str(), 0555);
    const ScenarioResult result = runWithoutPrivileges([&]() -> std::string {
        FolderLock refused;
        if (refused.takeInLockFile(readOnly.path()) != State::Refused)
            return "a lock file was taken in a read-only folder";
        return refused.problem().empty() ? "no reason given" : "";
    });
    ::chmod(readOnly.path().c_str(), 0755);
    ASSERT_TRUE(result.ran) << "could not drop privileges";
    EXPECT_EQ(result.failure, "");
}

} // namespace kw::test
