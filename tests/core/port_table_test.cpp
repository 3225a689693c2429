#include <unistd.h>

#include <filesystem>

#include "launch/port_table.h"
#include "support/fixture.h"
#include "support/port_scripts.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

} // namespace

// Catches a port of the table not recognised under the names it reaches a player by (letter case,
// ".exe", a version), or another program taken for one: a setup tool, a port of another family,
// a name that only begins like a port's.
TEST(PortTable, FileNamesOfThePortsThatTakeTheArgumentList)
{
    const std::pair<const char*, bool> cases[] = {
        {"chocolate-doom", true},
        {"crispy-doom", true},
        {"woof", true},
        {"dsda-doom", true},
        {"chocolate-doom-3.0", true},
        {"dsda-doom-0.25.6", true},
        {"CRISPY-DOOM.EXE", true},
        {"Woof.exe", true},
        {"chocolate-doom-setup", false},
        {"woof-setup", false},
        {"crispy-doom-5.12-setup", false},
        {"chocolate-setup", false},
        {"gzdoom", false},
        {"zdoom.exe", false},
        {"chocolate-doomed", false},
        {"chocolate-doom-x", false},
        {"woof.sh", false},
        {"chocolate-heretic", false},
        {"", false},
        {"dsda-doom.exe.bak", false},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(takesArgumentList(name), expected);
    }
}

// Catches a port given the wrong family, whose options and form of the project would then be
// another port's: the response-file family told apart from the four that take the argument list.
TEST(PortTable, EachKnownPortHasItsFamily)
{
    const std::pair<const char*, PortFamily> cases[] = {
        {"chocolate-doom", PortFamily::Chocolate},
        {"crispy-doom-5.12", PortFamily::Crispy},
        {"WOOF.EXE", PortFamily::Woof},
        {"dsda-doom", PortFamily::Dsda},
        {"gzdoom", PortFamily::ZDoom},
        {"lzdoom-3.87", PortFamily::ZDoom},
        {"uzdoom", PortFamily::ZDoom},
        {"zandronum.exe", PortFamily::ZDoom},
        {"zdoom", PortFamily::ZDoom},
        {"gzdoom-setup", PortFamily::Other},
        {"gzdoomed", PortFamily::Other},
        {"my-port.sh", PortFamily::Other},
    };
    for (const auto& [name, family] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(portFamily(name), family);
    }
    EXPECT_FALSE(takesArgumentList(PortFamily::ZDoom));
    EXPECT_FALSE(takesArgumentList(PortFamily::Other));
}

// Catches a symbolic link judged by its own name only (Debian's /usr/games/doom is a chain of two
// links ending at dsda-doom), a link to a setup tool taken for a port, a wrapper script taken for
// the port it starts, and a name without '/' not looked up on PATH the way the start looks it up.
TEST(PortTable, LinksAreFollowedToTheFileTheyLeadTo)
{
    TempDir dir;
    fs::create_directories(dir.file("games"));
    fs::create_directories(dir.file("alternatives"));
    writeScript(dir.file("games/dsda-doom"), "exit 0\n");
    writeScript(dir.file("games/chocolate-setup"), "exit 0\n");
    writeScript(dir.file("games/my port.sh"), "exec " + shellQuote(dir.file("games/dsda-doom")) + " \"$@\"\n");
    fs::create_symlink(dir.file("games/dsda-doom"), dir.file("alternatives/doom"));
    fs::create_symlink("../alternatives/doom", dir.file("games/doom"));
    fs::create_symlink("chocolate-setup", dir.file("games/chocolate-doom-setup"));
    fs::create_symlink("my port.sh", dir.file("games/launcher"));
    fs::create_symlink("nowhere", dir.file("games/broken"));
    fs::create_symlink("dsda-doom", dir.file("games/gzdoom"));

    ScriptedServices services;
    const std::pair<std::string, bool> cases[] = {
        {dir.file("games/doom"), true},
        {dir.file("games/dsda-doom"), true},
        {"games/doom", true}, // relative: from the working directory
        {dir.file("games/chocolate-doom-setup"), false},
        {dir.file("games/my port.sh"), false},
        {dir.file("games/launcher"), false},
        {dir.file("games/broken"), false},
        {dir.file("games/gzdoom"), true}, // named after a port of the response file, runs dsda-doom
        {dir.file("games/missing"), false},
    };
    for (const auto& [program, expected] : cases) {
        SCOPED_TRACE(program);
        EXPECT_EQ(takesArgumentList(services, program, dir.path()), expected);
    }

    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", ("/nonexistent:" + dir.file("games") + ":" + path).c_str(), 1);
    const bool doomOnPath = takesArgumentList(services, "doom", "/");
    const bool launcherOnPath = takesArgumentList(services, "launcher", "/");
    const std::string found = services.ProgramFile("doom", "/");
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(doomOnPath);
    EXPECT_FALSE(launcherOnPath);
    EXPECT_EQ(found, fs::canonical(dir.file("games/dsda-doom")).string());
}

} // namespace kw::test
