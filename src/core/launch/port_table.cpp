#include "port_table.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/paths.h"
#include "flatpak_port.h"

namespace kw {
namespace {

struct KnownPort {
    std::string_view name;
    PortFamily family;
};

// The ports known by their file names.
constexpr KnownPort kKnownPorts[] = {
    // 3.0.0: takes only the first -file and the first -deh line of a response file.
    {"chocolate-doom", PortFamily::Chocolate},
    // 5.12.0: as chocolate-doom, which it is built on.
    {"crispy-doom", PortFamily::Crispy},
    // 10.5.1: keeps the double quotes of a response file's paths and finds no IWAD.
    {"woof", PortFamily::Woof},
    // 0.25.6: takes no "@" response file at all ("Unable to find required file").
    {"dsda-doom", PortFamily::Dsda},
    // The response file's own family.
    {"gzdoom", PortFamily::ZDoom},
    {"lzdoom", PortFamily::ZDoom},
    {"uzdoom", PortFamily::ZDoom},
    {"zandronum", PortFamily::ZDoom},
    {"zdoom", PortFamily::ZDoom},
};

// Flatpak apps known by their ids, which name no port the table below finds.
constexpr KnownPort kKnownApps[] = {
    {"org.zdoom.gzdoom", PortFamily::ZDoom},
    {"org.zdoom.uzdoom", PortFamily::ZDoom},
};

// The ports' names as they stand inside app ids, the forks before the ports they come from.
constexpr KnownPort kAppIdNames[] = {
    {"gzdoom", PortFamily::ZDoom},
    {"lzdoom", PortFamily::ZDoom},
    {"zandronum", PortFamily::ZDoom},
    {"crispy", PortFamily::Crispy},
    {"chocolate", PortFamily::Chocolate},
    // A fork of woof, which takes its options and reads a response file as it does; not measured.
    {"nugget", PortFamily::Woof},
    {"woof", PortFamily::Woof},
    {"dsda", PortFamily::Dsda},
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

PortFamily portFamily(std::string_view fileName)
{
    std::string name = lowerCase(fileName);
    if (endsWith(name, ".exe"))
        name.resize(name.size() - 4);
    if (endsWith(name, "-setup"))
        return PortFamily::Other;
    const std::string_view shown = name;
    for (const KnownPort& port : kKnownPorts) {
        if (shown.substr(0, port.name.size()) != port.name)
            continue;
        const std::string_view suffix = shown.substr(port.name.size());
        // Nothing more, or a version: "-" and a digit.
        if (suffix.empty() ||
            (suffix.size() >= 2 && suffix[0] == '-' && std::isdigit(static_cast<unsigned char>(suffix[1]))))
            return port.family;
    }
    return PortFamily::Other;
}

PortFamily appIdFamily(std::string_view appId)
{
    const std::string id = lowerCase(appId);
    for (const KnownPort& app : kKnownApps) {
        if (id == app.name)
            return app.family;
    }
    for (const KnownPort& port : kAppIdNames) {
        if (id.find(port.name) != std::string::npos)
            return port.family;
    }
    return PortFamily::Other;
}

PortFamily portFamily(System& system, const std::string& program, const std::string& workingDirectory)
{
    if (program.empty())
        return PortFamily::Other;
    const std::string target = system.ProgramFile(program, workingDirectory);
    if (const std::optional<FlatpakApp> app = flatpakApp(system, program, target, workingDirectory))
        return flatpakFamily(*app);
    // The file that runs decides: a link named after one port may lead to another.
    if (!target.empty()) {
        if (const PortFamily found = portFamily(nameOfPath(target)); found != PortFamily::Other)
            return found;
    }
    return portFamily(nameOfPath(program));
}

bool takesArgumentList(PortFamily family)
{
    return family == PortFamily::Chocolate || family == PortFamily::Crispy || family == PortFamily::Woof ||
           family == PortFamily::Dsda;
}

bool takesArgumentList(std::string_view fileName)
{
    return takesArgumentList(portFamily(fileName));
}

bool takesArgumentList(System& system, const std::string& program, const std::string& workingDirectory)
{
    return takesArgumentList(portFamily(system, program, workingDirectory));
}

} // namespace kw
