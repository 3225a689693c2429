// The port's start split from the executable field: no crash, the response-file argument always last
// and unchanged, no character of the field lost or invented, and quoted arguments split back as built.
// Input: the response file's path, a NUL, then the executable field (no NUL: the field alone).
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launch/command_line.h"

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
    return 0;
}
