#include "batch_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "port_options.h"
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
void putEscaped(std::string& out, std::string_view text)
{
    for (;;) {
        const auto special = std::find_if(text.begin(), text.end(), isSpecialInQuotes);
        const auto plain = static_cast<size_t>(special - text.begin());
        out += text.substr(0, plain);
        if (special == text.end())
            return;
        out += '\\';
        out += *special;
        text.remove_prefix(plain + 1);
    }
}

// The script's line as its text: a stored path is written so that the shell hands the port the
// text between its quotes unchanged; other text as it stands.
class ScriptLine {
public:
    explicit ScriptLine(std::string& out) : out_(out) {}

    void put(char c) { out_ += c; }
    void put(std::string_view text) { out_ += text; }
    void putForShell(std::string_view text)
    {
        if (!isStoredPath(text)) {
            out_ += text;
            return;
        }
        out_ += '"';
        putEscaped(out_, unquotedPath(text));
        out_ += '"';
    }

private:
    std::string& out_;
};

// The option with a space on each side, then each entry of the list and a space; nothing for an
// empty list.
template <class Line>
void putEntries(Line& line, std::string_view option, const ListBox& list)
{
    if (list.ListCount() == 0)
        return;
    line.put(' ');
    line.put(option);
    line.put(' ');
    for (const auto& entry : list.entries()) {
        line.putForShell(entry.text);
        line.put(' ');
    }
}

// The one line of the script, piece by piece: the script writes it, and the argument list is what
// the script's shell makes of it.
template <class Line>
void putLine(Line& line, const std::string& executable, const std::string& iwad, const ListBox& pwads,
             const ListBox& patches, const std::string& parameters)
{
    line.putForShell(executable);
    line.put(' ');
    line.put(kIwadOption);
    line.put(' ');
    line.putForShell(iwad);
    putEntries(line, kFileOption, pwads);
    putEntries(line, kDehOption, patches);
    if (!parameters.empty()) {
        line.put(' ');
        line.put(parameters);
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

    std::vector<std::string> finish() { return std::move(words_); }

private:
    std::vector<std::string> words_;
};

} // namespace

std::string shellWord(std::string_view word)
{
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_.,:+%@").find(c) != std::string_view::npos;
    };
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain))
        return std::string(word);
    std::string out = "\"";
    putEscaped(out, word);
    out += '"';
    return out;
}

std::string batchScript(const std::string& executable, const std::string& iwad, const ListBox& pwads,
                        const ListBox& patches, const std::string& parameters)
{
    std::string out(kScriptStart);
    ScriptLine line(out);
    putLine(line, executable, iwad, pwads, patches, parameters);
    out += '\n';
    return out;
}

std::vector<std::string> batchArguments(const std::string& executable, const std::string& iwad, const ListBox& pwads,
                                        const ListBox& patches, const std::string& parameters)
{
    ShellWords words(static_cast<size_t>(pwads.ListCount()) + static_cast<size_t>(patches.ListCount()) + 8);
    putLine(words, executable, iwad, pwads, patches, parameters);
    return words.finish();
}

void appendWords(std::vector<std::string>& words, std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i == text.size())
            break;
        std::string word;
        bool quoted = false;
        for (; i < text.size() && (quoted || !isBlank(text[i])); ++i) {
            if (text[i] == '"')
                quoted = !quoted;
            else
                word += text[i];
        }
        words.push_back(std::move(word));
    }
}

} // namespace kw
