#include "batch_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "command_line.h"
#include "port_options.h"
#include "storage/text_file.h"
#include "base/paths.h"

namespace kw {
namespace {

constexpr std::string_view kScriptStart = "#!/bin/sh\n";

// The bytes the shell gives a meaning between double quotes: \ $ ` and ".
constexpr std::array<bool, 256> kSpecialInQuotes = [] {
    std::array<bool, 256> special {};
    for (const unsigned char c : {'\\', '$', '`', '"'})
        special[c] = true;
    return special;
}();

constexpr auto isSpecialInQuotes = [](char c) { return kSpecialInQuotes[static_cast<unsigned char>(c)]; };

// The text with a backslash before each byte the shell gives a meaning between double quotes.
template <class Out>
void putEscaped(Out& out, std::string_view text)
{
    for (;;) {
        const auto special = std::find_if(text.begin(), text.end(), isSpecialInQuotes);
        const auto plain = static_cast<size_t>(special - text.begin());
        out.put(text.substr(0, plain));
        if (special == text.end())
            return;
        out.put('\\');
        out.put(*special);
        text.remove_prefix(plain + 1);
    }
}

// The script's line as its text: a stored path is written so that the shell hands the port the
// text between its quotes unchanged; other text as it stands.
template <class Out>
class ScriptLine {
public:
    explicit ScriptLine(Out& out) : out_(out) {}

    void put(char c) { out_.put(c); }
    void put(std::string_view text) { out_.put(text); }
    void putForShell(std::string_view text)
    {
        if (!isStoredPath(text)) {
            out_.put(text);
            return;
        }
        out_.put('"');
        putEscaped(out_, unquotedPath(text));
        out_.put('"');
    }
    // A word the port gets as it is, whatever its bytes.
    void putWord(std::string_view word) { out_.put(shellWord(word)); }

private:
    Out& out_;
};

// The option with a space on each side, then each entry of the list and a space; nothing for an
// empty list.
template <class Line>
void putEntries(Line& line, std::string_view option, const ListBox::Entries& list)
{
    if (list.empty())
        return;
    line.put(' ');
    line.put(option);
    line.put(' ');
    for (const auto& entry : list) {
        line.putForShell(entry.text);
        line.put(' ');
    }
}

// The executable field: a port's stored path followed by its own words ("/p" -config "a b": the
// first quote closed before a blank, the quotes in pairs) is the path as a stored path and the words
// as they stand; any other field is one piece, as a stored path or as it stands. A port in a
// sandbox is started by the sandbox's words instead of its path, its own words after them (those of
// a field that is no stored path from its first blank on, as the start splits it).
template <class Line>
void putExecutable(Line& line, const Game& game)
{
    const std::string_view field = game.executable;
    const size_t close = field.starts_with('"') ? field.find('"', 1) : std::string_view::npos;
    const bool ownWords = close != std::string_view::npos && close + 1 < field.size() && isBlank(field[close + 1]) &&
                          std::count(field.begin(), field.end(), '"') % 2 == 0;
    if (!game.sandboxStart.empty()) {
        for (size_t i = 0; i < game.sandboxStart.size(); ++i) {
            if (i > 0)
                line.put(' ');
            line.putWord(game.sandboxStart[i]);
        }
        if (ownWords)
            line.put(field.substr(close + 1));
        else if (!field.starts_with('"'))
            line.put(field.substr(std::min(field.find(' '), field.size())));
        return;
    }
    if (ownWords) {
        line.putForShell(field.substr(0, close + 1));
        line.put(field.substr(close + 1));
        return;
    }
    line.putForShell(field);
}

// The one line of the script, piece by piece: the script writes it, and the argument list is what
// the script's shell makes of it.
template <class Line>
void putLine(Line& line, const Game& game)
{
    putExecutable(line, game);
    line.put(' ');
    line.put(kIwadOption);
    line.put(' ');
    line.putForShell(game.iwad);
    putEntries(line, kFileOption, game.pwads);
    putEntries(line, kDehOption, game.patches);
    if (!game.parameters.empty()) {
        line.put(' ');
        line.put(game.parameters);
    }
    for (const std::string& option : game.startOptions) {
        line.put(' ');
        line.putWord(option);
    }
}

// The words the shell reads from the pieces of the line: a stored path is the one word between its
// quotes (the script escapes what it holds), any other text splits at spaces, double quotes grouping.
class ShellWords {
public:
    explicit ShellWords(size_t reserve) { words_.reserve(reserve); }

    void put(char) {}
    void put(std::string_view text) { appendWords(words_, text); }
    void putForShell(std::string_view text)
    {
        if (isStoredPath(text))
            words_.emplace_back(unquotedPath(text));
        else
            put(text);
    }
    void putWord(std::string_view word) { words_.emplace_back(word); }

    std::vector<std::string> finish() { return std::move(words_); }

private:
    std::vector<std::string> words_;
};

} // namespace

std::string batchScript(const Game& game)
{
    return sizedText([&](auto& out) {
        out.put(kScriptStart);
        ScriptLine line(out);
        putLine(line, game);
        out.put('\n');
    });
}

std::vector<std::string> batchArguments(const Game& game)
{
    ShellWords words(game.sandboxStart.size() + game.pwads.size() + game.patches.size() + game.startOptions.size() + 8);
    putLine(words, game);
    return words.finish();
}

void appendWords(std::vector<std::string>& words, std::string_view text)
{
    for (WordSpan& span : wordSpans(text))
        words.push_back(std::move(span.word));
}

std::vector<WordSpan> wordSpans(std::string_view text)
{
    std::vector<WordSpan> spans;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i == text.size())
            break;
        WordSpan span {.begin = i, .end = i, .word = {}};
        bool quoted = false;
        for (; i < text.size() && (quoted || !isBlank(text[i])); ++i) {
            if (text[i] == '"')
                quoted = !quoted;
            else
                span.word += text[i];
        }
        span.end = i;
        spans.push_back(std::move(span));
    }
    return spans;
}

} // namespace kw
