#include "command_line.h"

#include <algorithm>

#include "batch_line.h"
#include "base/errors.h"

namespace kw {

void checkProgramPath(std::string_view executableField)
{
    if (executableField.empty() || executableField.front() != '"')
        return;
    const size_t close = executableField.find('"', 1);
    // An unclosed quote runs to the end of the text, so the program is the whole of it.
    if (close == std::string_view::npos)
        return;
    const bool inWord = close + 1 < executableField.size() && !isBlank(executableField[close + 1]);
    // Catches a stray quote with a blank after it, which inWord misses: "/games/a" b" holds three
    // quotes.
    const bool unpaired = std::count(executableField.begin(), executableField.end(), '"') % 2 != 0;
    if (inWord || unpaired)
        throw VbError(errInvalidProperty,
                      "Its path holds a double quote, so another program would start in its place. Rename the "
                      "file or its folder and choose it again with the EXE button.",
                      std::string(executableField));
}

ProcessStart portStart(std::string_view executableField, std::string_view responseFile)
{
    ProcessStart start;
    std::string_view rest;
    if (!executableField.empty() && executableField.front() == '"') {
        // An unclosed quote runs to the end of the text.
        const size_t close = executableField.find('"', 1);
        start.program = executableField.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        rest = close == std::string_view::npos ? std::string_view() : executableField.substr(close + 1);
    } else {
        // Only a space ends an unquoted program: a tab before it stays in the name, though tabs do
        // separate the arguments.
        const size_t space = executableField.find(' ');
        start.program = executableField.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : executableField.substr(space);
    }

    appendWords(start.arguments, rest);
    start.arguments.push_back("@" + std::string(responseFile));
    return start;
}

std::string shellWord(std::string_view word)
{
    // Bytes that no shell gives a meaning anywhere in a word ('=' and '%' have one in a first word).
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./:,+@").find(c) != std::string_view::npos;
    };
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain))
        return std::string(word);
    // Between single quotes every byte is plain, also to interactive bash's history expansion.
    std::string quoted = "'";
    quoted.reserve(word.size() + 2);
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string commandLineText(const ProcessStart& start)
{
    // An empty program still becomes a word, a pair of double quotes, so the first argument can't
    // take its place.
    std::string text = shellWord(start.program);
    for (const std::string& argument : start.arguments) {
        text += ' ';
        text += shellWord(argument);
    }
    return text;
}

} // namespace kw
