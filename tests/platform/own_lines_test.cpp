#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "platform/own_lines.h"
#include "support/fixture.h"
#include "support/standard_error.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

using Output = OnStandardError::Output;

struct OutputCase {
    const char* name;
    Output output;
};
void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

// Numbered lines of 20 to 299 bytes, and every 50th longer than a pipe takes whole, so that a
// full output cuts some in the middle.
std::string numberedLine(int number)
{
    const size_t length = number % 50 == 0 ? 6000 : static_cast<size_t>(15 + number * 37 % 280);
    return "line " + std::to_string(number) + " " + std::string(length, 'x');
}

// Writes each text as an own line of standard error, on a thread, and tells for each whether it
// went out whole. Should a write wait, closing the far end lets it fail, and the case fails.
std::vector<bool> writeWithoutWaiting(OnStandardError& output, const std::vector<std::string>& texts)
{
    auto written = std::async(std::launch::async, [&texts] {
        std::vector<bool> whole;
        for (const std::string& text : texts)
            whole.push_back(writeOwnLine(STDERR_FILENO, text));
        return whole;
    });
    if (written.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "a write waited for the output";
        ::close(std::exchange(output.reader, -1));
    }
    return written.get();
}

class OwnLinesToAnOutputNobodyReads : public ::testing::TestWithParam<OutputCase> {};

// Catches a writer that waits for an output nobody reads (a terminal stopped with Ctrl+S, a
// stalled ssh link, a full pipe), one that tears a line where the output took only its start or
// lets a later line in before that line's rest, and one that sets O_NONBLOCK on the description
// it was given, which the shell shares.
TEST_P(OwnLinesToAnOutputNobodyReads, TakesWholeLinesUntilFullThenDropsThem)
{
    OnStandardError output(GetParam().output);
    ASSERT_GE(output.ours, 0);
    std::vector<std::string> lines;
    for (int number = 1; number <= 8000; ++number)
        lines.push_back(numberedLine(number));
    const std::vector<bool> whole = writeWithoutWaiting(output, lines);
    ASSERT_EQ(whole.size(), lines.size());
    EXPECT_EQ(::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK, 0);

    // Once the far end has read, the next line finishes any line begun before it.
    std::string received = output.readAll();
    EXPECT_EQ(writeWithoutWaiting(output, {"the last line"}), std::vector<bool> {true});
    received += output.readAll();

    int last = 0;
    std::vector<int> seen;
    size_t from = 0;
    for (size_t end = received.find('\n'); end != std::string::npos; end = received.find('\n', from)) {
        const std::string line = received.substr(from, end - from);
        from = end + 1;
        if (from == received.size()) {
            EXPECT_EQ(line, "the last line");
            break;
        }
        const int number = std::atoi(line.c_str() + std::min<size_t>(line.size(), 5));
        ASSERT_EQ(line, numberedLine(number)) << "after line " << last;
        ASSERT_GT(number, last);
        last = number;
        seen.push_back(number);
    }
    EXPECT_EQ(from, received.size()) << "the output ends inside a line";
    // Every line told as written whole arrived; the output filled, or this case tests nothing.
    std::vector<int> lost;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] && std::find(seen.begin(), seen.end(), static_cast<int>(i + 1)) == seen.end())
            lost.push_back(static_cast<int>(i + 1));
    }
    EXPECT_EQ(lost, std::vector<int> {}) << "lines told as written whole that never arrived";
    EXPECT_LT(seen.size(), lines.size());
    EXPECT_GT(seen.size(), 10u);
}

// Catches a line torn, or given up, where it is longer than the output holds: its start goes at
// once, its rest as the far end reads, later lines only after it.
TEST_P(OwnLinesToAnOutputNobodyReads, ALineLongerThanTheOutputHoldsArrivesWhole)
{
    OnStandardError output(GetParam().output);
    ASSERT_GE(output.ours, 0);
    const std::string longLine = "long " + std::string(150000, 'y');
    EXPECT_EQ(writeWithoutWaiting(output, {longLine, "dropped while the long line waits"}),
              (std::vector<bool> {false, false}));
    std::string received;
    for (int reads = 0; reads < 200; ++reads) {
        received += output.readAll(100ms);
        if (writeWithoutWaiting(output, {"after the long line"}) == std::vector<bool> {true})
            break;
    }
    received += output.readAll();
    EXPECT_EQ(received, longLine + "\nafter the long line\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnLinesToAnOutputNobodyReads,
                         ::testing::Values(OutputCase {"a terminal", Output::Terminal},
                                           OutputCase {"a pipe", Output::Pipe},
                                           OutputCase {"a socket", Output::Socket}),
                         [](const auto& info) { return caseName(info.param.name); });

// Catches a file or device written otherwise than whole, in order, with one line end to a line:
// a text without its end gets one, a text of several lines goes as it is.
TEST(OwnLines, AFileOrDeviceTakesEveryLineAsItIs)
{
    TempDir dir;
    const std::vector<std::string> texts = {"first", "second\n", "third\nand fourth", ""};
    const std::string expected = "first\nsecond\nthird\nand fourth\n\n";
    for (const std::string& path : {dir.file("stderr.txt"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        OnStandardError output(path);
        ASSERT_GE(output.ours, 0);
        EXPECT_EQ(writeWithoutWaiting(output, texts), std::vector<bool>(texts.size(), true));
        if (path != "/dev/null") {
            EXPECT_EQ(readBytes(path), expected);
        }
    }
}

// Catches a write to a pipe whose reader has gone (`| head` that has ended) that ends the program
// with SIGPIPE, which is not ignored here, and a refused line kept to come before later ones.
TEST(OwnLines, APipeWithoutItsReaderEndsNothing)
{
    struct sigaction before {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, &before);
    {
        OnStandardError output(Output::Pipe);
        ASSERT_GE(output.ours, 0);
        ::close(std::exchange(output.reader, -1));
        EXPECT_EQ(writeWithoutWaiting(output, {"nobody reads this"}), std::vector<bool> {false});
    }
    ::sigaction(SIGPIPE, &before, nullptr);
    TempDir dir;
    OnStandardError file(dir.file("stderr.txt"));
    EXPECT_EQ(writeWithoutWaiting(file, {"next"}), std::vector<bool> {true});
    EXPECT_EQ(readBytes(dir.file("stderr.txt")), "next\n");
}

} // namespace
} // namespace kw::test
