/*
 * Checks the path helpers as plain string functions, by comparing their results with literal
 * texts. Tables of rows drive the splitting, joining and unquoting checks, and each loop traces
 * its row's input so that a failure names it. The groups share no state, so a row can be added or
 * moved without affecting the others.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/paths.h"

namespace kw::test {
namespace {

// Catches a split that loses the root or invents a folder, a join that doubles or drops the '/' or
// reads an absolute path from the folder, and stored-path quotes that aren't one at each end.
TEST(Paths, SplitJoinAndQuote)
{
    struct Split {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The cut is at the last '/', which belongs to neither half, except that a file in the root
    // keeps "/" as its folder. A trailing '/' leaves an empty name, and quotes count as ordinary
    // characters, so a stored path has to be unquoted before it is split.
    const Split splits[] = {
        {.path = "/games/maps/e1.wad", .folder = "/games/maps", .name = "e1.wad"},
        {.path = "/e1.wad", .folder = "/", .name = "e1.wad"},
        {.path = "/", .folder = "/", .name = ""},
        {.path = "/games/", .folder = "/games", .name = ""},
        {.path = "maps/e1.wad", .folder = "maps", .name = "e1.wad"},
        {.path = "e1.wad", .folder = "", .name = "e1.wad"},
        {.path = "", .folder = "", .name = ""},
        {.path = "/my games/a b.wad", .folder = "/my games", .name = "a b.wad"},
        {.path = "\"/games/e1.wad\"", .folder = "\"/games", .name = "e1.wad\""},
    };
    for (const Split& c : splits) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderOfPath(c.path), c.folder);
        EXPECT_EQ(nameOfPath(c.path), c.name);
    }
    // A list's texts lie one after another in one buffer: the search stays inside the view.
    const std::string_view texts = "/maps/e1.wad/next/e2.wad";
    // The first 12 characters are "/maps/e1.wad". The next check's view is "e1.wad" alone, with a
    // '/' just outside each end that must not be found.
    EXPECT_EQ(nameOfPath(texts.substr(0, 12)), "e1.wad");
    EXPECT_EQ(nameOfPath(texts.substr(6, 6)), "e1.wad");

    struct Join {
        const char* folder;
        const char* path;
        const char* joined;
        const char* from; // pathFrom(folder, path)
    };
    // The two functions differ only when the path is absolute or empty: joinPath still puts the
    // folder in front, giving "/games//iwads/doom2.wad" and "/games/", while pathFrom returns the
    // path unchanged. An empty folder adds no '/', which would turn a relative path into one from
    // the root.
    const Join joins[] = {
        {.folder = "/games", .path = "e1.wad", .joined = "/games/e1.wad", .from = "/games/e1.wad"},
        {.folder = "/games/", .path = "e1.wad", .joined = "/games/e1.wad", .from = "/games/e1.wad"},
        {.folder = "/", .path = "e1.wad", .joined = "/e1.wad", .from = "/e1.wad"},
        {.folder = "", .path = "e1.wad", .joined = "e1.wad", .from = "e1.wad"},
        {.folder = ".", .path = ".x.XXXXXX", .joined = "./.x.XXXXXX", .from = "./.x.XXXXXX"},
        {.folder = "/games", .path = "maps/e1.wad", .joined = "/games/maps/e1.wad", .from = "/games/maps/e1.wad"},
        {.folder = "/games",
         .path = "/iwads/doom2.wad",
         .joined = "/games//iwads/doom2.wad",
         .from = "/iwads/doom2.wad"},
        {.folder = "/games", .path = "", .joined = "/games/", .from = ""},
    };
    for (const Join& c : joins) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.path);
        EXPECT_EQ(joinPath(c.folder, c.path), c.joined);
        EXPECT_EQ(pathFrom(c.folder, c.path), c.from);
    }

    // Inner quotes stay unescaped, so only the outermost pair delimits the path.
    EXPECT_EQ(storedPath("/my games/it's \"odd\".wad"), "\"/my games/it's \"odd\".wad\"");
    EXPECT_EQ(storedPath(""), "\"\"");
    struct Quote {
        const char* text;
        bool stored;
        const char* path;
    };
    // A lone quote can't serve as both ends, so two characters are the least a stored path has.
    // Text that isn't stored comes back from unquotedPath whole, with its single quote kept.
    const Quote quotes[] = {
        {.text = "\"/games/e1.wad\"", .stored = true, .path = "/games/e1.wad"},
        {.text = "\"\"", .stored = true, .path = ""},
        {.text = "\"", .stored = false, .path = "\""},
        {.text = "\"/games/e1.wad", .stored = false, .path = "\"/games/e1.wad"},
        {.text = "/games/e1.wad\"", .stored = false, .path = "/games/e1.wad\""},
        {.text = "/games/e1.wad", .stored = false, .path = "/games/e1.wad"},
        {.text = "", .stored = false, .path = ""},
    };
    for (const Quote& c : quotes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isStoredPath(c.text), c.stored);
        EXPECT_EQ(unquotedPath(c.text), c.path);
    }
}

} // namespace
} // namespace kw::test
