#include "port_table.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/paths.h"

namespace kw {
namespace {

// The ports that read a response file otherwise than Play writes it, as measured with Debian 12's
// packages and a project of two PWADs and two patches.
constexpr std::string_view kArgumentListPorts[] = {
    // 3.0.0: takes only the first -file and the first -deh line of a response file.
    "chocolate-doom",
    // 5.12.0: as chocolate-doom, which it is built on.
    "crispy-doom",
    // 10.5.1: keeps the double quotes of a response file's paths and finds no IWAD.
    "woof",
    // 0.25.6: takes no "@" response file at all ("Unable to find required file").
    "dsda-doom",
};

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

bool takesArgumentList(std::string_view fileName)
{
    std::string name = lowerCase(fileName);
    if (endsWith(name, ".exe"))
        name.resize(name.size() - 4);
    if (endsWith(name, "-setup"))
        return false;
    const std::string_view shown = name;
    return std::any_of(std::begin(kArgumentListPorts), std::end(kArgumentListPorts), [shown](std::string_view port) {
        if (shown.substr(0, port.size()) != port)
            return false;
        const std::string_view suffix = shown.substr(port.size());
        // Nothing more, or a version: "-" and a digit.
        return suffix.empty() ||
               (suffix.size() >= 2 && suffix[0] == '-' && std::isdigit(static_cast<unsigned char>(suffix[1])));
    });
}

bool takesArgumentList(System& system, const std::string& program, const std::string& workingDirectory)
{
    if (program.empty())
        return false;
    if (takesArgumentList(nameOfPath(program)))
        return true;
    const std::string target = system.ProgramFile(program, workingDirectory);
    return !target.empty() && takesArgumentList(nameOfPath(target));
}

} // namespace kw
