#include "command_line.h"

#include "batch_line.h"

namespace kw {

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
        const size_t space = executableField.find(' ');
        start.program = executableField.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : executableField.substr(space);
    }

    appendWords(start.arguments, rest);
    start.arguments.push_back("@" + std::string(responseFile));
    return start;
}

} // namespace kw
