#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include <QApplication>
#include <QLockFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "gui/single_instance.h"
#include "support/fixture.h"
#include "support/unprivileged.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;
using Claim = SingleInstance::Claim;

QString qs(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A program directory and a runtime directory of their own.
class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest()
    {
        ::chmod(runtime.path().c_str(), 0700);
    }
    std::unique_ptr<SingleInstance> guard(const TempDir& folder, bool withRuntime = true)
    {
        return std::make_unique<SingleInstance>(qs(folder.path()), withRuntime ? qs(runtime.path()) : QString());
    }

    TempDir program;
    TempDir other;
    TempDir runtime;
};

} // namespace

// Where the socket can go: the runtime directory; one whose path is too long for a socket's
// address (the socket then lies in the abstract namespace); none (the program directory).
struct Place {
    const char* name;
    std::function<QString(const TempDir&)> runtime;
};

const Place kPlaces[] = {
    {"the runtime directory", [](const TempDir& runtime) { return qs(runtime.path()); }},
    {"a runtime directory too long for a socket's address",
     [](const TempDir& runtime) {
         const std::string deep = runtime.path() + "/" + std::string(120, 'r');
         std::filesystem::create_directory(deep);
         ::chmod(deep.c_str(), 0700);
         return qs(deep);
     }},
    {"no runtime directory", [](const TempDir&) { return QString(); }},
};

// Catches a second copy in the same folder that starts anyway or writes something, a copy in
// another folder kept out, and a lock or socket left behind by a copy that ended normally.
TEST_F(SingleInstanceTest, OneCopyPerFolderAndNothingLeftAtANormalEnd)
{
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        const QString runtimeFolder = place.runtime(runtime);
        auto first = std::make_unique<SingleInstance>(qs(program.path()), runtimeFolder);
        ASSERT_EQ(first->claim(1s), Claim::Held);
        EXPECT_TRUE(first->holdsFolder());
        EXPECT_TRUE(fileExists(first->lockPath().toStdString()));
        const auto before = namesIn(program.path());
        const auto runtimeBefore = namesIn(runtime.path());

        // The first copy's event loop does not run here, so it can't answer: the second waits,
        // then gives up without taking the folder.
        auto second = std::make_unique<SingleInstance>(qs(program.path()), runtimeFolder);
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(second->claim(300ms), Claim::NoAnswer);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
        EXPECT_FALSE(second->holdsFolder());
        second.reset();
        EXPECT_EQ(namesIn(program.path()), before);
        EXPECT_EQ(namesIn(runtime.path()), runtimeBefore);

        SingleInstance elsewhere(qs(other.path()), runtimeFolder);
        EXPECT_EQ(elsewhere.claim(1s), Claim::Held);

        first.reset();
        EXPECT_TRUE(namesIn(program.path()).empty());
        // Only the other folder's socket stays, where it is a file.
        if (!runtimeFolder.isEmpty()) {
            EXPECT_EQ(namesIn(runtimeFolder.toStdString()).size(), place.name == kPlaces[0].name ? 1u : 0u);
        }
    }
}

// Catches a lock left by a copy that was killed (or lost power) blocking every later start, and a
// copy that does not hold the folder reading its settings ahead.
TEST_F(SingleInstanceTest, ALockLeftByAKilledCopyIsTakenOverAndOnlyItsHolderReadsAhead)
{
    const QString lockPath = guard(program)->lockPath();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(lockPath);
        if (lock.tryLock(0))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not take the lock";
    ASSERT_TRUE(fileExists(lockPath.toStdString()));

    // The lock taken on its own thread, as the program takes it while Qt starts; start-up's reads
    // follow on that thread only for the copy that holds the folder.
    bool nextRead = false;
    bool afterRead = false;
    auto next = guard(program);
    next->startLocking([&nextRead] { nextRead = true; });
    EXPECT_EQ(next->claim(1s), Claim::Held);
    EXPECT_TRUE(next->holdsFolder());
    EXPECT_TRUE(nextRead);
    auto after = guard(program);
    after->startLocking([&afterRead] { afterRead = true; });
    EXPECT_EQ(after->claim(200ms), Claim::NoAnswer);
    EXPECT_FALSE(afterRead) << "a copy that does not hold the folder read its settings";
}

// Catches the guard stopping a start that works without it: a program directory that can't be
// written holds its lock in the runtime directory, and without a runtime directory the program
// still starts, unguarded.
TEST_F(SingleInstanceTest, AnUnwritableFolderUsesTheRuntimeDirectoryOrGoesUnguarded)
{
    ::chmod(program.path().c_str(), 0555);
    if (::geteuid() == 0)
        ::chown(runtime.path().c_str(), 65534, 65534);
    const ScenarioResult result = runWithoutPrivileges([this]() -> std::string {
        {
            SingleInstance first(qs(program.path()), qs(runtime.path()));
            if (first.claim(1s) != Claim::Held)
                return "the first start did not hold the lock";
            if (!first.lockPath().startsWith(qs(runtime.path())))
                return "the lock is not in the runtime directory but at " + first.lockPath().toStdString();
            SingleInstance second(qs(program.path()), qs(runtime.path()));
            if (second.claim(200ms) != Claim::NoAnswer)
                return "a second start did not find the lock held";
        }
        SingleInstance noRuntime(qs(program.path()), QString());
        if (noRuntime.claim(1s) != Claim::Unguarded || noRuntime.holdsFolder())
            return "without a runtime directory the start was not left unguarded";
        return {};
    });
    ::chmod(program.path().c_str(), 0755);
    ASSERT_TRUE(result.ran) << "could not drop privileges";
    EXPECT_EQ(result.failure, "");
    EXPECT_TRUE(namesIn(program.path()).empty());
}

// Catches a second start that is not answered while the open copy's event loop runs, or an open
// copy that answers without bringing its window to the front.
TEST_F(SingleInstanceTest, ASecondStartBringsTheOpenWindowToTheFront)
{
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        TempDir folder;
        QWidget window;
        window.show();
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

        const QString runtimeFolder = place.runtime(runtime);
        SingleInstance first(qs(folder.path()), runtimeFolder);
        ASSERT_EQ(first.claim(1s), Claim::Held);
        first.bringToFrontOnRequest(&window);

        // The second start blocks while it waits, as a process of its own would: here on a thread.
        auto second = std::async(std::launch::async, [&folder, runtimeFolder] {
            SingleInstance again(qs(folder.path()), runtimeFolder);
            return again.claim(5s, "token-1");
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.wait_for(0ms) == std::future_status::ready; }, 8000));
        EXPECT_EQ(second.get(), Claim::Activated);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 2000));
    }
}

} // namespace kw::test
