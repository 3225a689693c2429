#include <gtest/gtest.h>

#include "launch/command_line.h"
#include "base/errors.h"

namespace kw::test {

// Catches the program taken from the wrong item, quotes left on it or on arguments, arguments
// split inside quotes, and the response-file argument split, quoted or dropped.
TEST(PortStart, SplitsTheExecutableFieldAsTheSystemFindsTheProgram)
{
    const std::string rsp = "/my progs/kw dir/whatever.rsp";
    const std::string at = "@" + rsp;
    struct Case {
        std::string field;
        std::string program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"\"/games/port dir/port\"", "/games/port dir/port", {at}},
        {"/games/port", "/games/port", {at}},
        {"/games/my port -fast", "/games/my", {"port", "-fast", at}},
        {"\"/a b/port\" -warp \"1 1\"  \t-x\"y z\"w ", "/a b/port", {"-warp", "1 1", "-xy zw", at}},
        {"\"/a b/port\"-fast", "/a b/port", {"-fast", at}},
        {"\"/unclosed quote/port -fast", "/unclosed quote/port -fast", {at}},
        {"\"/p\" \"\" \"open", "/p", {"", "open", at}},
        {"", "", {at}},
        {"\"\"", "", {at}},
        {" /games/port", "", {"/games/port", at}},
        {"port", "port", {at}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const ProcessStart start = portStart(c.field, rsp);
        EXPECT_EQ(start.program, c.program);
        EXPECT_EQ(start.arguments, c.arguments);
    }
}

// Catches a field whose program is only the part of a path before a quote inside it passing the
// check (the system would start that other program), and a program followed by its own arguments,
// quoted ones included, refused.
TEST(CheckProgramPath, RefusesAQuoteInsideThePathOnly)
{
    const struct {
        std::string field;
        bool refused;
    } cases[] = {
        {"\"/games/we\"ird/port\"", true},
        {"\"/games/we\"ird\"/port\"", true},
        {"\"/games/we\" ird/port\"", true},
        {"\"/a b/port\"-fast", true},
        {"\"\"; touch pwned", true},
        {"\"/games/port dir/port\"", false},
        {"\"/a b/port\" -warp \"1 1\"  \t-x\"y z\"w ", false},
        {"\"/unclosed quote/port -fast", false},
        {"/games/we\"ird/port", false},
        {"/games/port", false},
        {"\"\"", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        if (!c.refused) {
            EXPECT_NO_THROW(checkProgramPath(c.field));
            continue;
        }
        try {
            checkProgramPath(c.field);
            ADD_FAILURE() << "not refused";
        } catch (const VbError& error) {
            EXPECT_NE(error.number(), errFileNotFound);
            EXPECT_EQ(error.path(), c.field);
        }
    }
}

// Catches the copied line's words quoted with double quotes again, a ' that ends its quotes, an
// empty argument dropped, and words that need no quotes (paths, options) quoted all the same.
TEST(CommandLineText, QuotesOnlyTheWordsThatNeedItWithSingleQuotes)
{
    const struct {
        std::vector<std::string> arguments;
        std::string text;
    } cases[] = {
        {{"-iwad", "/usr/share/games/doom/freedoom2.wad", "-skill", "4", "+set=1"},
         "/usr/games/woof -iwad /usr/share/games/doom/freedoom2.wad -skill 4 '+set=1'"},
        {{"/my maps/it's.wad", "", "'", "a!#b", "$HOME", "`x`", "\\", "\"q\"", "~", "#x", "%1"},
         R"(/usr/games/woof '/my maps/it'\''s.wad' '' ''\''' 'a!#b' '$HOME' '`x`' '\' '"q"' '~' '#x' '%1')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(commandLineText({.program = "/usr/games/woof", .arguments = c.arguments, .workingDirectory = {}}),
                  c.text);
    }
}

} // namespace kw::test
