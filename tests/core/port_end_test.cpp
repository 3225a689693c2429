#include <signal.h>

#include "launch/port_end.h"
#include "support/fixture.h"

namespace kw::test {

// Catches a message for a port that ended well or was stopped by the user or the session, no
// message for a failure, and a message that does not say which port, how it ended or what it wrote.
TEST(PortEnd, MessageOnlyForAFailureWithHowItEndedAndTheLastLines)
{
    struct Case {
        const char* label;
        bool signalled;
        int status;
        const char* expected; // nullptr: no message
    };
    const Case cases[] = {
        {.label = "exit 0", .signalled = false, .status = 0, .expected = nullptr},
        {.label = "SIGINT", .signalled = true, .status = SIGINT, .expected = nullptr},
        {.label = "SIGTERM", .signalled = true, .status = SIGTERM, .expected = nullptr},
        {.label = "SIGHUP", .signalled = true, .status = SIGHUP, .expected = nullptr},
        {.label = "SIGKILL", .signalled = true, .status = SIGKILL, .expected = nullptr},
        {.label = "exit 3", .signalled = false, .status = 3,
         .expected = "The Doom executable /games/port ended with exit status 3.\rThe last it wrote:\rfirst\rsecond"},
        {.label = "exit 255", .signalled = false, .status = 255,
         .expected = "The Doom executable /games/port ended with exit status 255.\rThe last it wrote:\rfirst\rsecond"},
        {.label = "SIGSEGV", .signalled = true, .status = SIGSEGV,
         .expected = "The Doom executable /games/port was ended by signal 11 (Segmentation fault).\r"
                     "The last it wrote:\rfirst\rsecond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PortEnding ending {.processId = 4242, .program = "/games/port", .signalled = c.signalled, .status = c.status,
                           .signalName = c.signalled ? "Segmentation fault" : "", .lastLines = {"first", "second"}};
        const auto message = portEndMessage(ending);
        if (c.expected == nullptr)
            EXPECT_FALSE(message.has_value());
        else
            EXPECT_EQ(message.value_or("(none)"), c.expected);
    }

    const auto silent = portEndMessage({1, "/games/port", false, 1, "", {}});
    EXPECT_EQ(silent.value_or("(none)"), "The Doom executable /games/port ended with exit status 1.\rIt wrote nothing.");
}

// Catches bytes that are not UTF-8 reaching the message box as they are (the window would show
// them as something else, or drop the line), and valid text changed on the way.
TEST(PortEnd, InvalidUtf8IsShownReplaced)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"latin-1 caf\xE9!", "latin-1 caf\xEF\xBF\xBD!"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond \xF4\x90\x80\x80", "beyond \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul \0 kept", 10), std::string("nul \0 kept", 10)},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(validUtf8(text), expected);
    }
    const auto message = portEndMessage({1, "/games/\xFFport", false, 2, "", {"bad \xFE line"}});
    EXPECT_EQ(message.value_or(""), "The Doom executable /games/\xEF\xBF\xBDport ended with exit status 2.\r"
                                    "The last it wrote:\rbad \xEF\xBF\xBD line");
}

// Catches the port's end shown in another box than the critical one, or a message for a port
// that ended well.
TEST_F(FormTest, PortEndedShowsOneCriticalMessageForAFailureOnly)
{
    form->Port_Ended({1, "/games/port", false, 0, "", {"all fine"}});
    EXPECT_TRUE(services.messages.empty());
    form->Port_Ended({2, "/games/port", false, 3, "", {"broken"}});
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
    EXPECT_EQ(services.messages[0].prompt,
              "The Doom executable /games/port ended with exit status 3.\rThe last it wrote:\rbroken");
}

} // namespace kw::test
