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

// Catches --help that no longer ends by naming the manual page, where the rest of what a user
// reads about the program is.
TEST(CommandLineAnswer, HelpEndsByNamingTheManualPage)
{
    const std::string help = commandLineAnswer({"--help"}).value();
    const size_t lastLine = help.rfind('\n', help.size() - 2) + 1;
    EXPECT_EQ(help.substr(lastLine), "See the manual page, kestrune-wadbrook(6): man kestrune-wadbrook\n");
}

// Catches a start without a display that goes on into Qt (which aborts), and a platform the
// user or the tests chose (-platform, QT_QPA_PLATFORM) or a display set taken for none.
TEST(MissingDisplay, OnlyWhenNoDisplayAndNoPlatformWasChosen)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* display;
        const char* wayland;
        const char* platform;
        bool missing;
    };
    const Case cases[] = {
        {.arguments = {}, .display = nullptr, .wayland = nullptr, .platform = nullptr, .missing = true},
        {.arguments = {}, .display = "", .wayland = "", .platform = "", .missing = true},
        // Qt wants the platform's name after it.
        {.arguments = {"-platform"}, .display = nullptr, .wayland = nullptr, .platform = nullptr, .missing = true},
        {.arguments = {"/games/doom.wad", "platform", "offscreen"},
         .display = nullptr,
         .wayland = nullptr,
         .platform = nullptr,
         .missing = true},
        {.arguments = {}, .display = ":0", .wayland = nullptr, .platform = nullptr, .missing = false},
        {.arguments = {}, .display = nullptr, .wayland = "wayland-0", .platform = nullptr, .missing = false},
        {.arguments = {}, .display = nullptr, .wayland = nullptr, .platform = "offscreen", .missing = false},
        {.arguments = {"-platform", "offscreen"},
         .display = nullptr,
         .wayland = nullptr,
         .platform = nullptr,
         .missing = false},
        {.arguments = {"--platform", "vnc"}, .display = "", .wayland = nullptr, .platform = nullptr, .missing = false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown + (c.display ? c.display : "-") + " " + (c.wayland ? c.wayland : "-") + " " +
                     (c.platform ? c.platform : "-"));
        const std::optional<std::string> line = missingDisplay(c.arguments, c.display, c.wayland, c.platform);
        ASSERT_EQ(line.has_value(), c.missing);
        if (line) {
            EXPECT_EQ(*line, "kestrune-wadbrook: no graphical desktop session found (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set); start it from a desktop session.\n");
        }
    }
}

} // namespace
} // namespace kw::test
