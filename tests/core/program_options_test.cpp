#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window/program_options.h"

namespace kw::test {
namespace {

// Catches --help or --version not answered wherever they stand, a wrong version text, or other
// arguments (Qt's own among them) taken for either.
TEST(CommandLineAnswer, HelpAndVersionAnswerEverythingElseOpensTheWindow)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> firstLine; // nullopt: the window opens
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"--version"}, "kestrune-wadbrook 2.7.0"},
        {{"-platform", "offscreen", "--version"}, "kestrune-wadbrook 2.7.0"},
        {{"--help"}, "Usage: kestrune-wadbrook [--help | --version]"},
        {{"--help", "--version"}, "Usage: kestrune-wadbrook [--help | --version]"},
        {{"--version", "--help"}, "kestrune-wadbrook 2.7.0"},
        {{"-platform", "xcb", "-version", "-help", "help", "--versions", "/games/doom.wad"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const std::optional<std::string> answer = commandLineAnswer(c.arguments);
        ASSERT_EQ(answer.has_value(), c.firstLine.has_value());
        if (!answer)
            continue;
        EXPECT_EQ(answer->substr(0, answer->find('\n')), *c.firstLine);
        EXPECT_EQ(answer->back(), '\n');
    }
    EXPECT_EQ(commandLineAnswer({"--version"}), "kestrune-wadbrook 2.7.0\n");
}

} // namespace
} // namespace kw::test
