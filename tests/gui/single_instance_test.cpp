#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <tuple>

#include <QApplication>
#include <QList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "gui/single_instance.h"
#include "platform/folder_lock.h"
#include "platform/instance_socket.h"
#include "support/fixture.h"
#include "support/unprivileged.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;
using Claim = SingleInstance::Claim;
constexpr uid_t kNobody = 65534;

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A socket of this program's in the abstract namespace, which any local user could have bound first.
bool abstractSocketListed()
{
    std::ifstream table("/proc/net/unix");
    std::string line;
    while (std::getline(table, line)) {
        if (line.find(" @kestrune-wadbrook") != std::string::npos)
            return true;
    }
    return false;
}

// A connection to the open copy's socket, as a later start (or anyone else) makes it.
class Client {
public:
    explicit Client(const std::string& socketPath)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.data(), std::min(socketPath.size(), sizeof address.sun_path - 1));
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    int descriptor() const { return fd_; }
    // Sends what the socket takes now; the rest goes with later calls.
    void send(std::string& bytes)
    {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0)
            bytes.erase(0, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN)
            bytes.clear();
    }
    // Sends the bytes and takes the answer while the event loop runs, until the open copy closes
    // the connection or the time is out; true when it closed it.
    bool exchange(std::string bytes, std::string& answer, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            send(bytes);
            QTest::qWait(5);
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return true;
            if (n > 0)
                answer.append(buffer, static_cast<size_t>(n));
        }
        return false;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// A process of another user listening at the path that answers every connection as the open copy
// would; its socket is made where that user can write, then moved to the path.
class ForeignListener {
public:
    explicit ForeignListener(const std::string& path)
    {
        TempDir reachable;
        ::chmod(reachable.path().c_str(), 0777);
        const std::string made = reachable.file("s");
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, made.c_str(), sizeof address.sun_path - 1);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
                ::chmod(made.c_str(), 0666) != 0)
                ::_exit(1);
            [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                char buffer[256];
                [[maybe_unused]] const ssize_t read = ::read(client, buffer, sizeof buffer);
                [[maybe_unused]] const ssize_t answered = ::write(client, "raised\n", 7);
                ::close(client);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        listening_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && ::rename(made.c_str(), path.c_str()) == 0;
        ::close(ready[0]);
    }
    ~ForeignListener()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    bool listening() const { return listening_; }

private:
    pid_t pid_ = -1;
    bool listening_ = false;
};

// What the open copy answers a process of another user that sends it a line; runs that process.
std::string answerToAnotherUser(const std::string& socketPath)
{
    return runWithoutPrivileges([path = socketPath]() -> std::string {
               Client client(path);
               if (!client.connected())
                   return "could not connect";
               std::string line = "token\n";
               client.send(line);
               std::string answer;
               char buffer[64];
               for (pollfd ready {client.descriptor(), POLLIN, 0}; ::poll(&ready, 1, 3000) == 1;) {
                   const ssize_t n = ::read(client.descriptor(), buffer, sizeof buffer);
                   if (n <= 0)
                       return answer.empty() ? "" : "answered " + answer;
                   answer.append(buffer, static_cast<size_t>(n));
               }
               return "the connection stayed open";
           })
        .failure;
}

// A program directory and an instance folder of their own.
class SingleInstanceTest : public ::testing::Test {
protected:
    std::unique_ptr<SingleInstance> guard(const TempDir& folder) const
    {
        return std::make_unique<SingleInstance>(folder.path(), instance.path());
    }

    TempDir program;
    TempDir other;
    TempDir instance; // made 0700, as the user's instance folder is
};

// A window that has the focus before a later start asks, so that a raise shows.
struct Windows {
    Windows()
    {
        window.show();
        elsewhere.show();
        focusElsewhere();
    }
    void focusElsewhere()
    {
        elsewhere.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    }
    QWidget window;
    QWidget elsewhere;
};

} // namespace

// Where the socket can go: the instance folder; one whose path is too long for a socket's address;
// one where something else stands at the socket's path; one of another user's.
struct Place {
    const char* name;
    std::function<std::string(const TempDir& instance)> folder;
    const char* notice; // a word of the one line said on standard error, or none
    bool asRoot = false;
};

// A folder in the instance folder, of that mode and owner.
std::string folderIn(const TempDir& instance, const std::string& name, mode_t mode, uid_t owner = ::geteuid())
{
    const std::string folder = instance.file(name);
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), mode);
    ::chown(folder.c_str(), owner, owner);
    return folder;
}

const Place kPlaces[] = {
    {"the instance folder", [](const TempDir& instance) { return instance.path(); }, nullptr},
    {"an instance folder too long for a socket's address",
     [](const TempDir& instance) { return folderIn(instance, std::string(120, 'r'), 0700); }, "too long"},
    {"a folder at the socket's path", [](const TempDir& instance) { return folderIn(instance, "blocked", 0700); },
     "in use"},
    {"an instance folder of another user",
     [](const TempDir& instance) { return folderIn(instance, "theirs", 0777, kNobody); }, "another user", true},
};

// Catches a second copy in the same folder that starts anyway or writes something, a copy in
// another folder kept out, a socket left behind (or the folder still held) once a copy ended normally, a socket in
// the abstract namespace (which another user can take first), and a socket that could not be made
// without a word on standard error.
TEST_F(SingleInstanceTest, OneCopyPerFolderAndNothingLeftAtANormalEnd)
{
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        if (place.asRoot && ::geteuid() != 0)
            continue;
        const std::string instanceFolder = place.folder(instance);
        auto first = std::make_unique<SingleInstance>(program.path(), instanceFolder);
        if (std::string(place.name) == "a folder at the socket's path")
            std::filesystem::create_directory(first->socketPath());
        ASSERT_EQ(first->claim(1s), Claim::Held);
        EXPECT_TRUE(first->holdsFolder());
        // The lock is on the folder itself: nothing is made in it.
        EXPECT_TRUE(namesIn(program.path()).empty());
        EXPECT_FALSE(abstractSocketListed());
        if (place.notice == nullptr) {
            EXPECT_TRUE(first->notices().empty()) << first->notices().front();
        } else {
            ASSERT_EQ(first->notices().size(), 1u);
            EXPECT_NE(first->notices().front().find(place.notice), std::string::npos) << first->notices().front();
            EXPECT_EQ(first->notices().front().find('\n'), std::string::npos);
        }
        const auto before = namesIn(program.path());
        const auto instanceBefore = namesIn(instanceFolder);

        // The first copy's event loop does not run here, so it can't answer: the second waits,
        // then gives up without taking the folder.
        auto second = std::make_unique<SingleInstance>(program.path(), instanceFolder);
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(second->claim(300ms), Claim::NoAnswer);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
        EXPECT_FALSE(second->holdsFolder());
        second.reset();
        EXPECT_EQ(namesIn(program.path()), before);
        EXPECT_EQ(namesIn(instanceFolder), instanceBefore);

        SingleInstance elsewhere(other.path(), instanceFolder);
        EXPECT_EQ(elsewhere.claim(1s), Claim::Held);

        first.reset();
        EXPECT_TRUE(namesIn(program.path()).empty());
        // Only the other folder's socket stays, and the folder is free again.
        if (place.notice == nullptr) {
            EXPECT_EQ(namesIn(instanceFolder).size(), 1u);
        }
        SingleInstance after(program.path(), instanceFolder);
        EXPECT_EQ(after.claim(1s), Claim::Held);
    }
}

// Catches a copy that was killed (or lost power) keeping every later start out, through its lock or
// the socket it left, and a later start that waits on that socket before it takes the folder.
TEST_F(SingleInstanceTest, ACopyThatWasKilledKeepsNobodyOut)
{
    const std::string socketPath = guard(program)->socketPath();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FolderLock lock;
        InstanceSocket socket;
        if (lock.take(program.path()) == FolderLock::State::Held && socket.listen(socketPath).empty())
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not take the folder";
    ASSERT_TRUE(fileExists(socketPath));

    auto next = guard(program);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(next->claim(2s), Claim::Held);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    EXPECT_TRUE(next->holdsFolder());
    EXPECT_TRUE(next->notices().empty()) << next->notices().front();
    EXPECT_EQ(guard(program)->claim(200ms), Claim::NoAnswer);
}

// Catches a folder that can't be held while it is read-only, and a second copy that runs beside
// the first once the folder can be written again (or once the instance folder, where the first
// copy could make no socket, can be used again); and a start that leaves a file behind.
TEST_F(SingleInstanceTest, AReadOnlyFolderIsHeldAndKeepsOutALaterStart)
{
    struct Case {
        const char* name;
        const TempDir* blocked;
    };
    const Case cases[] = {
        {"a program directory that could not be written", &program},
        {"an instance folder that could not be written", &instance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (::geteuid() == 0) {
            ::chown(program.path().c_str(), kNobody, kNobody);
            ::chown(instance.path().c_str(), kNobody, kNobody);
        }
        const ScenarioResult result = runWithoutPrivileges([&]() -> std::string {
            ::chmod(c.blocked->path().c_str(), 0500);
            SingleInstance first(program.path(), instance.path());
            if (first.claim(1s) != Claim::Held || !first.holdsFolder())
                return "the first start did not hold the folder";
            ::chmod(c.blocked->path().c_str(), 0700);
            const auto programBefore = namesIn(program.path());
            const auto instanceBefore = namesIn(instance.path());
            SingleInstance second(program.path(), instance.path());
            if (second.claim(200ms) != Claim::NoAnswer || second.holdsFolder())
                return "a second copy runs beside the first";
            if (namesIn(program.path()) != programBefore || namesIn(instance.path()) != instanceBefore)
                return "the second start left a file behind";
            return {};
        });
        ASSERT_TRUE(result.ran) << "could not drop privileges";
        EXPECT_EQ(result.failure, "");
        EXPECT_TRUE(namesIn(program.path()).empty());
        EXPECT_TRUE(namesIn(instance.path()).empty());
    }
}

// Catches a copy that runs unguarded (the folder can't be locked: here neither opened nor given a
// lock file) without a word, or that says it on more than one line; the start itself goes on.
TEST_F(SingleInstanceTest, ACopyWithoutALockSaysSoInOneLine)
{
    ::chmod(program.path().c_str(), 0111);
    const ScenarioResult result = runWithoutPrivileges([this]() -> std::string {
        SingleInstance unguarded(program.path(), instance.path());
        if (unguarded.claim(1s) != Claim::Unguarded || unguarded.holdsFolder())
            return "the start was not left unguarded";
        std::string said;
        for (const std::string& line : unguarded.notices())
            said += line + "\n";
        if (unguarded.notices().size() != 1 || said.find("unguarded") == std::string::npos)
            return "said: " + said;
        return {};
    });
    ::chmod(program.path().c_str(), 0755);
    ASSERT_TRUE(result.ran) << "could not drop privileges";
    EXPECT_EQ(result.failure, "");
    EXPECT_TRUE(namesIn(program.path()).empty());
}

// Catches a second start that is not answered while the open copy's event loop runs, an open copy
// that answers without bringing its window to the front, and a socket found by the text of the
// folder's path, which another spelling of the same folder (a link, a bind mount) misses.
TEST_F(SingleInstanceTest, ASecondStartBringsTheOpenWindowToTheFrontWhateverPathItCameBy)
{
    TempDir links;
    std::filesystem::create_directory_symlink(program.path(), links.file("link"));
    const std::string spellings[] = {program.path(), program.path() + "/.", links.file("link"),
                                     links.path() + "//link/"};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        Windows windows;
        SingleInstance first(program.path(), instance.path());
        ASSERT_EQ(first.claim(1s), Claim::Held);
        first.bringToFrontOnRequest(&windows.window);

        // The second start blocks while it waits, as a process of its own would: here on a thread.
        auto second = std::async(std::launch::async, [this, spelling] {
            SingleInstance again(spelling, instance.path());
            return again.claim(5s, "token-1");
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.wait_for(0ms) == std::future_status::ready; }, 8000));
        EXPECT_EQ(second.get(), Claim::Activated);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &windows.window; }, 2000));
    }
}

// Catches a later start that ends in silence while the open window stayed behind (a Wayland
// compositor without window activation, or a start without the desktop's token), that says it in
// more than one line or without the folder, that says it when the window did come up, or that
// then runs on; and an open copy that hands the display another token than the one that came.
TEST_F(SingleInstanceTest, ASecondStartSaysSoWhenTheOpenWindowCouldNotComeUp)
{
    struct Case {
        const char* name;
        FrontAnswer display; // what the scripted display could do with the request
        QByteArray token;
        Claim claimed;
        const char* said; // a word of the one line on standard error, or none
    };
    const Case cases[] = {
        {"a display that raises it", FrontAnswer::Raised, "token-1", Claim::Activated, nullptr},
        {"no token needed", FrontAnswer::Raised, "", Claim::Activated, nullptr},
        {"a compositor without window activation", FrontAnswer::NoActivation, "token-1", Claim::NotRaised,
         "no window activation"},
        {"a start without the desktop's token", FrontAnswer::NoToken, "", Claim::NotRaised, "activation token"},
        {"a window that stayed behind for another reason", FrontAnswer::NotRaised, "token-1", Claim::NotRaised,
         "could not be brought to the front"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Windows windows;
        SingleInstance first(program.path(), instance.path());
        ASSERT_EQ(first.claim(1s), Claim::Held);
        QList<QByteArray> asked;
        first.bringToFrontOnRequest(&windows.window, [&](const QByteArray& token) {
            asked.append(token);
            return c.display;
        });

        auto second = std::async(std::launch::async, [this, &c] {
            auto again = guard(program);
            const Claim claimed = again->claim(5s, c.token);
            return std::make_tuple(claimed, again->notices(), again->holdsFolder());
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.wait_for(0ms) == std::future_status::ready; }, 8000));
        const auto [claimed, notices, holds] = second.get();
        EXPECT_EQ(claimed, c.claimed);
        EXPECT_FALSE(holds);
        EXPECT_EQ(asked, QList<QByteArray> {c.token});
        if (c.said == nullptr) {
            EXPECT_TRUE(notices.empty()) << notices.front();
        } else {
            ASSERT_EQ(notices.size(), 1u);
            const std::string& line = notices.front();
            EXPECT_NE(line.find(c.said), std::string::npos) << line;
            EXPECT_NE(line.find(program.path()), std::string::npos) << line;
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        }
        // Qt is asked all the same: a display that can, after all, still brings the window up.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &windows.window; }, 2000));
    }
}

// Catches a Wayland window that answers "raised" where the compositor can't activate a window or
// the start brought no token (the start would end in silence), one that says X11 or Qt's own
// platforms can't, and a compositor asked where no Wayland runs.
TEST(FrontAnswer, WaylandRaisesOnlyWithWindowActivationAndTheStartsToken)
{
    struct Case {
        const char* platform;
        bool activates; // whether the compositor offers window activation
        QByteArray token;
        FrontAnswer answer;
        bool compositorAsked;
    };
    const Case cases[] = {
        {"xcb", false, "", FrontAnswer::Raised, false},
        {"xcb", false, "host_TIME42", FrontAnswer::Raised, false},
        {"offscreen", false, "", FrontAnswer::Raised, false},
        {"minimal", false, "token-1", FrontAnswer::Raised, false},
        {"wayland", true, "token-1", FrontAnswer::Raised, true},
        {"wayland-egl", true, "token-1", FrontAnswer::Raised, true},
        {"wayland", true, "", FrontAnswer::NoToken, true},
        {"wayland", false, "token-1", FrontAnswer::NoActivation, true},
        {"wayland-generic", false, "", FrontAnswer::NoActivation, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + (c.activates ? " with" : " without") + " window activation, token '" +
                     c.token.toStdString() + "'");
        bool asked = false;
        const FrontAnswer answer = frontAnswerOn(QString::fromLatin1(c.platform), c.token, [&] {
            asked = true;
            return c.activates;
        });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(asked, c.compositorAsked);
    }
}

// Catches an open copy that keeps reading a request without a line end (growing without bound),
// keeps a connection that sends nothing, or raises its window for what is not one line of at most
// 4 KiB.
TEST_F(SingleInstanceTest, OnlyOneLineOfAtMost4KiBRaisesTheWindowAndEveryConnectionEnds)
{
    struct Request {
        const char* name;
        std::string bytes;
        bool raises;
    };
    const Request requests[] = {
        {"a token", "token-1\n", true},
        {"a token of 4 KiB with its line end", std::string(4095, 't') + "\n", true},
        {"4 KiB without a line end", std::string(4096, 't'), false},
        {"256 KiB without a line end", std::string(256 * 1024, 't'), false},
        {"two lines", "token-1\ntoken-2\n", false},
        {"half a line, then nothing", "tok", false},
        {"nothing", "", false},
    };
    Windows windows;
    SingleInstance first(program.path(), instance.path());
    ASSERT_EQ(first.claim(1s), Claim::Held);
    first.bringToFrontOnRequest(&windows.window);
    for (const Request& request : requests) {
        SCOPED_TRACE(request.name);
        windows.focusElsewhere();
        Client client(first.socketPath());
        ASSERT_TRUE(client.connected());
        std::string answer;
        // A connection lives 2 s: one that is never answered has ended well before 8 s.
        EXPECT_TRUE(client.exchange(request.bytes, answer, 8s)) << "the connection stayed open";
        EXPECT_EQ(answer, request.raises ? "raised\n" : "");
        QTest::qWait(50);
        EXPECT_EQ(QApplication::activeWindow() == &windows.window, request.raises);
    }
}

// Catches an open copy that serves one connection at a time: a start that connected and sends
// nothing must not hold up the next one's request.
TEST_F(SingleInstanceTest, ASilentConnectionDoesNotHoldUpTheNextRequest)
{
    Windows windows;
    SingleInstance first(program.path(), instance.path());
    ASSERT_EQ(first.claim(1s), Claim::Held);
    first.bringToFrontOnRequest(&windows.window);
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 20; ++i)
        silent.push_back(std::make_unique<Client>(first.socketPath()));
    QTest::qWait(20);

    Client asking(first.socketPath());
    ASSERT_TRUE(asking.connected());
    std::string answer;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(asking.exchange("token-1\n", answer, 4s));
    EXPECT_EQ(answer, "raised\n");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << "answered only once the silent ones were closed";
}

// Catches a start that hands its token to another user's process listening where the open copy's
// socket would be (and ends as if handed over), and an open copy that comes to the front for
// another user's request.
TEST_F(SingleInstanceTest, NeitherEndTalksToAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process can be made only as root";
    {
        const auto open = guard(program);
        FolderLock held;
        ASSERT_EQ(held.take(program.path()), FolderLock::State::Held);
        ForeignListener theirs(open->socketPath());
        ASSERT_TRUE(theirs.listening());
        EXPECT_EQ(guard(program)->claim(500ms), Claim::NoAnswer);
    }

    Windows windows;
    SingleInstance first(program.path(), instance.path());
    ASSERT_EQ(first.claim(1s), Claim::Held);
    first.bringToFrontOnRequest(&windows.window);
    // Their way in opened, as a mistaken chmod would.
    ::chmod(instance.path().c_str(), 0711);
    ::chmod(first.socketPath().c_str(), 0666);
    auto asked = std::async(std::launch::async, [&first] { return answerToAnotherUser(first.socketPath()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.wait_for(0ms) == std::future_status::ready; }, 8000));
    EXPECT_EQ(asked.get(), "");
    QTest::qWait(100);
    EXPECT_NE(QApplication::activeWindow(), &windows.window);
}

} // namespace kw::test
