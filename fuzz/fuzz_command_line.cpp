// The port's start split from the executable field: no crash, the response-file argument always last
// and unchanged, no character of the field lost or invented, and quoted arguments split back as built.
// The same text as parameters: their words' bytes are where the split says, and the save option
// added to them is found and then removed byte for byte.
// Input: the response file's path, a NUL, then the executable field (no NUL: the field alone).
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launch/batch_line.h"
#include "launch/command_line.h"
#include "launch/family_options.h"

using namespace kw;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string without(std::string_view text, bool quotes)
{
    std::string kept;
    for (const char c : text) {
        if (!isBlank(c) && !(quotes && c == '"'))
            kept += c;
    }
    return kept;
}

// The field split as it stands.
void checkSplit(std::string_view field, std::string_view responseFile)
{
    const ProcessStart start = portStart(field, responseFile);
    require(!start.arguments.empty());
    require(start.arguments.back() == "@" + std::string(responseFile));
    if (!field.empty() && field.front() == '"')
        require(start.program.find('"') == std::string::npos);
    else
        require(start.program.find(' ') == std::string::npos);

    std::string joined = without(start.program, true);
    for (size_t i = 0; i + 1 < start.arguments.size(); ++i) {
        require(start.arguments[i].find('"') == std::string::npos);
        joined += without(start.arguments[i], false);
    }
    require(joined == without(field, true));
}

// A program and arguments taken from the lines of the input, quoted where they need it, split back.
void checkRoundTrip(std::string_view text, std::string_view responseFile)
{
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == '\n')
            parts.emplace_back();
        else if (c != '"')
            parts.back() += c;
    }
    std::string field = "\"" + parts.front() + "\"";
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& argument = parts[i];
        const bool needsQuotes = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        field += ' ';
        field += needsQuotes ? "\"" + argument + "\"" : argument;
    }
    const ProcessStart start = portStart(field, responseFile);
    require(start.program == parts.front());
    require(start.arguments.size() == parts.size());
    for (size_t i = 1; i < parts.size(); ++i)
        require(start.arguments[i - 1] == parts[i]);
    require(start.arguments.back() == "@" + std::string(responseFile));
}

// The text as the parameters, split into words and given a save folder of its own.
void checkParameters(std::string_view parameters, std::string_view folder)
{
    std::vector<std::string> words;
    appendWords(words, parameters);
    const std::vector<WordSpan> spans = wordSpans(parameters);
    require(spans.size() == words.size());
    size_t after = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        require(spans[i].word == words[i]);
        require(spans[i].begin >= after && spans[i].begin < spans[i].end && spans[i].end <= parameters.size());
        std::string unquoted;
        for (const char c : parameters.substr(spans[i].begin, spans[i].end - spans[i].begin))
            if (c != '"')
                unquoted += c;
        require(unquoted == words[i]);
        after = spans[i].end;
    }

    if (findSaveFolder(parameters, "-savedir", folder)) {
        require(withoutSaveFolder(parameters, "-savedir", folder).size() < parameters.size());
        return;
    }
    require(withoutSaveFolder(parameters, "-savedir", folder) == parameters);
    if (endsInQuotes(parameters))
        return;
    const std::string with = withSaveFolder(parameters, "-savedir", folder);
    const auto found = findSaveFolder(with, "-savedir", folder);
    require(found && found->end == with.size());
    require(withoutSaveFolder(with, "-savedir", folder) == parameters);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view responseFile =
        nul == std::string_view::npos ? "/prog dir/whatever.rsp" : input.substr(0, nul);
    const std::string_view field = nul == std::string_view::npos ? input : input.substr(nul + 1);
    checkSplit(field, responseFile);
    checkRoundTrip(field, responseFile);
    // A folder as the program names one: a full path, with no double quote in it.
    if (responseFile.starts_with('/') && responseFile.find('"') == std::string_view::npos)
        checkParameters(field, responseFile);
    return 0;
}
