#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/instance_socket.h"
#include "support/fixture.h"

namespace kw::test {

// Catches a socket folder that another user can enter or made to be theirs (they could then
// listen where the open copy should, or reach its socket): only a folder of the user's own with no
// access for anyone else is used, and a missing one is made so.
TEST(InstanceFolder, OnlyTheUsersOwnClosedFolderIsUsed)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& folder, const TempDir& dir)> make;
        const char* refused; // a word of the reason, or none when the folder is used
        bool asRoot = false;
    };
    const Case cases[] = {
        {"missing", [](const std::string&, const TempDir&) {}, nullptr},
        {"the user's, mode 0700", [](const std::string& folder, const TempDir&) { ::mkdir(folder.c_str(), 0700); },
         nullptr},
        {"the user's, mode 0755", [](const std::string& folder, const TempDir&) { ::mkdir(folder.c_str(), 0755); },
         "0755"},
        {"the user's, mode 0701", [](const std::string& folder, const TempDir&) { ::mkdir(folder.c_str(), 0701); },
         "0701"},
        {"a link to a folder of the user's",
         [](const std::string& folder, const TempDir& dir) {
             ::mkdir(dir.file("real").c_str(), 0700);
             ::symlink(dir.file("real").c_str(), folder.c_str());
         },
         "not a folder"},
        {"a file", [](const std::string& folder, const TempDir&) { writeBytes(folder, ""); }, "not a folder"},
        {"another user's, mode 0700",
         [](const std::string& folder, const TempDir&) {
             ::mkdir(folder.c_str(), 0700);
             ::chown(folder.c_str(), 65534, 65534);
         },
         "another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && ::geteuid() != 0)
            continue;
        TempDir dir;
        const std::string folder = dir.file("kw");
        c.make(folder, dir);
        const std::string problem = usePrivateFolder(folder);
        if (c.refused == nullptr) {
            EXPECT_EQ(problem, "");
            struct stat status {};
            ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 07777, 0700u);
        } else {
            EXPECT_NE(problem.find(c.refused), std::string::npos) << problem;
        }
    }
}

// Catches a later start that takes an answer other than "raised" for its window at the front (a
// copy of a later version, or one cut short, would then leave the user with nothing said), reads
// an endless answer without bound, or takes a copy that closed without a word, or never answered,
// for one that answered; and the two ends disagreeing on the words.
TEST(InstanceSocket, ALaterStartTellsEachAnswerOfTheOpenCopy)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::function<void(int connection)> answer; // the open copy's, once it has read the request
        FrontAnswer told;
    };
    const auto bytes = [](std::string text) {
        return [text](int connection) { ::send(connection, text.data(), text.size(), MSG_NOSIGNAL); };
    };
    const auto word = [](FrontAnswer answer) {
        return [answer](int connection) { answerRequest(connection, answer); };
    };
    const Case cases[] = {
        {"raised", word(FrontAnswer::Raised), FrontAnswer::Raised},
        {"no window activation", word(FrontAnswer::NoActivation), FrontAnswer::NoActivation},
        {"no token", word(FrontAnswer::NoToken), FrontAnswer::NoToken},
        {"not raised", word(FrontAnswer::NotRaised), FrontAnswer::NotRaised},
        {"the words as they are sent", bytes("raised\n"), FrontAnswer::Raised},
        {"a word of a later version", bytes("raised on another screen\n"), FrontAnswer::NotRaised},
        {"raised, then more", bytes("raised\nraised\n"), FrontAnswer::NotRaised},
        {"half a word, then the end", bytes("rais"), FrontAnswer::NotRaised},
        {"1 MiB without a line end", bytes(std::string(1 << 20, 'r')), FrontAnswer::NotRaised},
        {"the end without a word", [](int) {}, FrontAnswer::None},
        {"no answer before the deadline", [](int) { std::this_thread::sleep_for(1500ms); }, FrontAnswer::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = folder.file("s");
        InstanceSocket open;
        ASSERT_EQ(open.listen(path), "");
        auto served = std::async(std::launch::async, [&open, &c] {
            pollfd waiting {open.descriptor(), POLLIN, 0};
            ::poll(&waiting, 1, 5000);
            const int connection = open.accept();
            std::string request;
            RequestRead found = RequestRead::Waiting;
            for (pollfd ready {connection, POLLIN, 0}; found == RequestRead::Waiting && ::poll(&ready, 1, 5000) == 1;)
                found = readRequest(connection, request);
            c.answer(connection);
            closeConnection(connection);
            return found == RequestRead::Line ? request : "no request";
        });
        const auto deadline = std::chrono::steady_clock::now() + 1s;
        EXPECT_EQ(askToComeToTheFront(path, "token-1", deadline), c.told);
        EXPECT_EQ(served.get(), "token-1");
    }
}

} // namespace kw::test
