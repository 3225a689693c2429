#include <signal.h>

#include <tuple>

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
        {.label = "exit 3",
         .signalled = false,
         .status = 3,
         .expected = "The Doom executable /games/port ended with exit status 3.\rThe last it wrote:\rfirst\rsecond"},
        {.label = "exit 255",
         .signalled = false,
         .status = 255,
         .expected = "The Doom executable /games/port ended with exit status 255.\rThe last it wrote:\rfirst\rsecond"},
        {.label = "SIGSEGV",
         .signalled = true,
         .status = SIGSEGV,
         .expected = "The Doom executable /games/port was ended by signal 11 (Segmentation fault).\r"
                     "The last it wrote:\rfirst\rsecond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PortEnding ending {.processId = 4242,
                           .program = "/games/port",
                           .signalled = c.signalled,
                           .status = c.status,
                           .signalName = c.signalled ? "Segmentation fault" : "",
                           .lastLines = {"first", "second"}};
        const auto message = portEndMessage(ending);
        if (c.expected == nullptr) {
            EXPECT_FALSE(message.has_value());
        } else {
            EXPECT_EQ(message.value_or(PortEndMessage {"(none)", {}}).prompt, c.expected);
            // The box shows both lines: nothing more to see.
            EXPECT_EQ(message.value_or(PortEndMessage {}).details, "");
        }
    }

    const auto silent = portEndMessage({1, "/games/port", false, 1, "", {}});
    EXPECT_EQ(silent.value_or(PortEndMessage {"(none)", {}}).prompt,
              "The Doom executable /games/port ended with exit status 1.\rIt wrote nothing.");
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
    EXPECT_EQ(message.value_or(PortEndMessage {}).prompt,
              "The Doom executable /games/\xEF\xBF\xBDport ended with exit status 2.\r"
              "The last it wrote:\rbad \xEF\xBF\xBD line");
}

// Catches a box that grows with the port's output (all its lines inline), one that loses the
// sentence or the last lines, and details that hold fewer than the last 200 lines, other lines, or
// lines out of order.
TEST(PortEnd, TheBoxShowsThreeLinesAndTheDetailsTheLast200)
{
    PortEnding ending {
        .processId = 7, .program = "/games/port", .signalled = false, .status = 3, .signalName = {}, .lastLines = {}};
    for (int i = 1; i <= 250; ++i)
        ending.lastLines.push_back("line " + std::to_string(i));
    const auto message = portEndMessage(ending);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->prompt, "The Doom executable /games/port ended with exit status 3.\rThe last it wrote:\r"
                               "line 248\rline 249\rline 250");
    std::string details;
    for (int i = 51; i <= 250; ++i)
        details += (i == 51 ? "line " : "\rline ") + std::to_string(i);
    EXPECT_EQ(message->details, details);

    // Four lines: the box shows the last three, the details all four; an empty line keeps its place.
    ending.lastLines = {"", "second", "third", "fourth"};
    const auto four = portEndMessage(ending);
    ASSERT_TRUE(four.has_value());
    EXPECT_EQ(four->details, "\rsecond\rthird\rfourth");
}

// Catches a line of thousands of characters that would stretch the box, a cut that splits a
// character, and a cut line that the details do not keep whole.
TEST(PortEnd, ALongLineIsCutInTheBoxAndWholeInTheDetails)
{
    std::string euros;
    for (int i = 0; i < 300; ++i)
        euros += "\xE2\x82\xAC";
    const auto message = portEndMessage({7, "/games/port", false, 1, "", {"short", euros}});
    ASSERT_TRUE(message.has_value());
    std::string cut;
    for (int i = 0; i < 200; ++i)
        cut += "\xE2\x82\xAC";
    EXPECT_EQ(message->prompt,
              "The Doom executable /games/port ended with exit status 1.\rThe last it wrote:\rshort\r" + cut + " ...");
    EXPECT_EQ(message->details, "short\r" + euros);
}

// Catches progress output drawn as boxes in the window (carriage returns, backspaces, escapes), a
// line emptied by its closing carriage return, a tab dropped, and a backspace that splits a
// character instead of taking it back whole.
TEST(PortEnd, ControlCharactersAreShownAsATerminalLeavesTheLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"R_Init: Init DOOM refresh daemon - [...   ]\rR_Init: Init DOOM refresh daemon - [......]",
         "R_Init: Init DOOM refresh daemon - [......]"},
        {"loading 10%\r20%\r30%", "30%"},
        {"ends with a return\r", "ends with a return"},
        {"ends with two\r\r", "ends with two"},
        {"\r", ""},
        {"spin |\b/\b-\b\\\bdone", "spin done"},
        {"\b\bat the start", "at the start"},
        {"caf\xC3\xA9\b\be!", "cae!"},
        {"\xE2\x82\xAC\b$", "$"},
        {"a\tb", "a\tb"},
        {"bell\x07 nul" + std::string(1, '\0') + " del\x7F esc\x1B", "bell nul del esc"},
        {"latin-1 caf\xE9\b!", "latin-1 caf!"},
        {"plain", "plain"},
    };
    for (const auto& [line, shown] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(shownOutputLine(line), shown);
    }
    // The box and the details both show the lines cleaned.
    const auto message = portEndMessage({7, "/games/port", false, 1, "", {"a", "b", "c", "10%\r100%"}});
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->prompt.substr(message->prompt.rfind('\r') + 1), "100%");
    EXPECT_EQ(message->details, "a\rb\rc\r100%");
}

// Catches a port's colours and titles reaching the box as text ("[31mred[0m"): each terminal
// control sequence goes whole, whatever its parameters and ending, one the line cuts short too,
// while the text around it, and a return's effect across it, stay.
TEST(PortEnd, TerminalControlSequencesAreLeftOut)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\x1B[31mred\x1B[0m", "red"},
        {"\x1B[1;32mbold green\x1B[m plain", "bold green plain"},
        {"\x1B[38;5;196mpalette\x1B[39m", "palette"},
        {"\x1B[?25lno cursor\x1B[?25h", "no cursor"},
        {"\x1B[2 qshaped", "shaped"},
        {"\x1B]0;window title\x07text", "text"},
        {"\x1B]2;title\x1B\\text", "text"},
        {"\x1B]8;;http://example.org/\x1B\\link\x1B]8;;\x1B\\", "link"},
        {"\x1BP1$r0m\x1B\\after a string", "after a string"},
        {"\x1B(Bcharset \x1B"
         "7saved\x1B"
         "8 \x1B=keypad \x1B"
         "creset",
         "charset saved keypad reset"},
        {"\x1B\x1B[31mtwo escapes", "two escapes"},
        {"cut short \x1B[3", "cut short "},
        {"title cut short \x1B]0;never ends", "title cut short "},
        {"broken \x1B[3\xC3\xA9!", "broken \xC3\xA9!"},
        {"loading 10%\r\x1B[K20%", "20%"},
        {"done\x1B[K\r", "done"},
        {"caf\xC3\xA9\x1B[0m\b!", "caf!"},
        {"\x1B[1m\xE2\x82\xAC\x1B[0m 5", "\xE2\x82\xAC 5"},
    };
    for (const auto& [line, shown] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(shownOutputLine(line), shown);
    }
}

// Catches the port's end shown in another box than the critical one, or a message for a port
// that ended well.
TEST_F(FormTest, PortEndedShowsOneCriticalMessageForAFailureOnly)
{
    form->Port_Ended({1, "/games/port", false, 0, "", {"all fine"}});
    EXPECT_TRUE(services.messages.empty());
    // A box with the port's lines, and one with more of them than it shows, behind its details.
    const std::tuple<PortEnding, std::string, std::string> failures[] = {
        {{2, "/games/port", false, 3, "", {"broken"}},
         "The Doom executable /games/port ended with exit status 3.\rThe last it wrote:\rbroken",
         ""},
        {{3, "/games/port", false, 4, "", {"1", "2", "3", "4"}},
         "The Doom executable /games/port ended with exit status 4.\rThe last it wrote:\r2\r3\r4",
         "1\r2\r3\r4"},
    };
    for (const auto& [ending, prompt, details] : failures) {
        SCOPED_TRACE(prompt);
        services.messages.clear();
        form->Port_Ended(ending);
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].style, vbCritical);
        EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
        EXPECT_EQ(services.messages[0].prompt, prompt);
        EXPECT_EQ(services.messages[0].details, details);
    }
}

} // namespace kw::test
