#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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

} // namespace kw::test
