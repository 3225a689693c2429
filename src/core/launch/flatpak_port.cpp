#include "flatpak_port.h"

#include <algorithm>
#include <array>

#include "base/paths.h"

namespace kw {
namespace {

constexpr std::string_view kExportsFolder = "/flatpak/exports/bin/";
constexpr std::string_view kAppsFolder = "/flatpak/app/";
// An export is a two-line script; a longer file is read no further than this.
constexpr size_t kScriptBytes = 16 * 1024;

// The host folders that flatpak keeps for the sandbox's own and shows under /run/host, with the
// grant that shows them.
struct HostFolder {
    std::string_view folder;
    std::string_view grant;
};
constexpr std::array<HostFolder, 7> kHostFolders {{
    {"/usr", "host-os"},
    {"/bin", "host-os"},
    {"/sbin", "host-os"},
    {"/lib", "host-os"},
    {"/lib32", "host-os"},
    {"/lib64", "host-os"},
    {"/etc", "host-etc"},
}};
constexpr std::string_view kHostView = "/run/host";

bool isIdByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A name flatpak takes for an app id: three elements or more, separated by dots, each of letters,
// digits, '_' and '-', none beginning with a digit.
bool isAppId(std::string_view id)
{
    if (id.empty() || id.size() > 255)
        return false;
    size_t elements = 0;
    for (size_t from = 0; from <= id.size();) {
        const size_t dot = std::min(id.find('.', from), id.size());
        const std::string_view element = id.substr(from, dot - from);
        if (element.empty() || (element[0] >= '0' && element[0] <= '9') ||
            !std::all_of(element.begin(), element.end(), isIdByte))
            return false;
        ++elements;
        from = dot + 1;
    }
    return elements >= 3;
}

// The parts of a path after a folder, split at '/'.
std::vector<std::string_view> partsAfter(std::string_view path, size_t from)
{
    std::vector<std::string_view> parts;
    while (from <= path.size()) {
        const size_t slash = std::min(path.find('/', from), path.size());
        parts.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return parts;
}

// The app of a program in an exports folder: the file's name is the app id.
std::optional<std::string> exportedAppId(std::string_view path)
{
    const size_t found = path.rfind(kExportsFolder);
    if (found == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = path.substr(found + kExportsFolder.size());
    if (name.find('/') != std::string_view::npos || !isAppId(name))
        return std::nullopt;
    return std::string(name);
}

// The app of a path inside an installation: ".../flatpak/app/<id>/<arch>/<branch>/<commit>/<kind>/...",
// where a link not followed ("current", "active") tells no arch or branch. Sets isExport for a
// file of its "export" folder, which is the export's script.
std::optional<FlatpakApp> installedApp(std::string_view path, bool& isExport)
{
    const size_t found = path.rfind(kAppsFolder);
    if (found == std::string_view::npos)
        return std::nullopt;
    const std::vector<std::string_view> parts = partsAfter(path, found + kAppsFolder.size());
    if (!isAppId(parts[0]))
        return std::nullopt;
    FlatpakApp app {.appId = std::string(parts[0]), .branch = {}, .arch = {}, .command = {}};
    if (parts.size() < 6)
        return app;
    if (parts[1] != "current") {
        app.arch = parts[1];
        app.branch = parts[2];
    }
    if (parts[4] == "export") {
        isExport = true;
    } else if (parts[4] == "files") {
        // The app's files are its sandbox's /app.
        app.command = "/app";
        for (size_t i = 5; i < parts.size(); ++i) {
            app.command += '/';
            app.command += parts[i];
        }
    }
    return app;
}

// The words of one line of a /bin/sh script: blanks separate them, '...' and "..." group, a
// backslash keeps the byte after it; a '#' at a word's start begins a comment.
std::vector<std::string> scriptWords(std::string_view line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size() || line[i] == '#')
            break;
        std::string word;
        char quote = 0;
        for (; i < line.size() && (quote != 0 || (line[i] != ' ' && line[i] != '\t')); ++i) {
            const char c = line[i];
            if (quote != 0 && c == quote)
                quote = 0;
            else if (quote == 0 && (c == '\'' || c == '"'))
                quote = c;
            else if (c == '\\' && quote != '\'' && i + 1 < line.size())
                word += line[++i];
            else
                word += c;
        }
        words.push_back(std::move(word));
    }
    return words;
}

// What the script's last "flatpak run" line selects: its options before the app id, and the id.
void applyScript(FlatpakApp& app, std::string_view script)
{
    for (size_t from = 0; from < script.size();) {
        const size_t end = std::min(script.find('\n', from), script.size());
        const std::vector<std::string> words = scriptWords(script.substr(from, end - from));
        from = end + 1;
        size_t run = 0;
        while (run + 1 < words.size() && !(nameOfPath(words[run]) == kFlatpakProgram && words[run + 1] == "run"))
            ++run;
        if (run + 1 >= words.size())
            continue;
        FlatpakApp found {.appId = {}, .branch = app.branch, .arch = app.arch, .command = app.command};
        for (size_t i = run + 2; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (!word.starts_with('-')) {
                found.appId = word;
                break;
            }
            for (auto [option, value] : {std::pair {"--branch=", &found.branch}, std::pair {"--arch=", &found.arch},
                                         std::pair {"--command=", &found.command}}) {
                if (word.starts_with(option))
                    *value = word.substr(std::string_view(option).size());
            }
        }
        if (isAppId(found.appId))
            app = std::move(found);
    }
}

// The path with "." and ".." taken out and each '/' single, as text: what it names when no link
// stands on the way.
std::string lexicallyNormal(std::string_view path)
{
    std::vector<std::string_view> kept;
    for (std::string_view part : partsAfter(path, 1)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string normal;
    for (std::string_view part : kept) {
        normal += '/';
        normal += part;
    }
    return normal.empty() ? "/" : normal;
}

// The folder is home, or a folder that holds it.
bool holdsHome(std::string_view folder, std::string_view home)
{
    if (home.empty())
        return folder == "/";
    return folder == "/" || home == folder || (home.starts_with(folder) && home[folder.size()] == '/');
}

const HostFolder* hostFolderOf(std::string_view path)
{
    for (const HostFolder& host : kHostFolders) {
        if (path.starts_with(host.folder) && (path.size() == host.folder.size() || path[host.folder.size()] == '/'))
            return &host;
    }
    return nullptr;
}

// A path as --filesystem reads it: a ':' would end the path there, and a '\' keeps the byte after it.
std::string grantedPath(std::string_view path)
{
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        if (c == ':' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A field's or an entry's text with its path as the sandbox sees it, in the form it had.
std::string seenFromSandbox(std::string_view text)
{
    if (isStoredPath(text))
        return storedPath(sandboxPath(unquotedPath(text)));
    return sandboxPath(text);
}

ListBox::Entries seenFromSandbox(const ListBox::Entries& list)
{
    ListBox::Entries seen = list;
    for (size_t i = 0; i < seen.size(); ++i) {
        const std::string_view text = seen.text(i);
        if (hostFolderOf(unquotedPath(text)) != nullptr)
            seen.setText(i, seenFromSandbox(text));
    }
    return seen;
}

} // namespace

std::optional<FlatpakApp> flatpakApp(std::string_view path, std::string_view target, std::string_view script)
{
    std::optional<FlatpakApp> app;
    bool isExport = false;
    // The file that runs first: a link to an export leads into the installation.
    for (const std::string_view candidate : {target, path}) {
        if (std::optional<std::string> id = exportedAppId(candidate)) {
            app = FlatpakApp {.appId = std::move(*id), .branch = {}, .arch = {}, .command = {}};
            isExport = true;
            break;
        }
        if ((app = installedApp(candidate, isExport)))
            break;
    }
    if (app && isExport)
        applyScript(*app, script);
    return app;
}

std::optional<FlatpakApp> flatpakApp(System& system, const std::string& program, const std::string& workingDirectory)
{
    if (program.empty())
        return std::nullopt;
    return flatpakApp(system, program, system.ProgramFile(program, workingDirectory), workingDirectory);
}

std::optional<FlatpakApp> flatpakApp(System& system, const std::string& program, const std::string& target,
                                     const std::string& workingDirectory)
{
    if (program.empty() || target.empty())
        return std::nullopt;
    // A name found on PATH is known by the file it leads to.
    const std::string path = program.find('/') == std::string::npos ? target : pathFrom(workingDirectory, program);
    if (!flatpakApp(path, target, {}))
        return std::nullopt;
    return flatpakApp(path, target, system.ReadFileStart(target, kScriptBytes));
}

PortFamily flatpakFamily(const FlatpakApp& app)
{
    if (!app.command.empty()) {
        if (const PortFamily family = portFamily(nameOfPath(app.command)); family != PortFamily::Other)
            return family;
    }
    return appIdFamily(app.appId);
}

std::string sandboxPath(std::string_view path)
{
    if (hostFolderOf(path) == nullptr)
        return std::string(path);
    std::string seen(kHostView);
    seen += path;
    return seen;
}

std::vector<std::string> flatpakGrants(const std::vector<std::string>& files, std::string_view home,
                                       std::string_view workingDirectory)
{
    const std::string homeFolder = home.starts_with('/') ? lexicallyNormal(home) : std::string();
    std::vector<std::string> grants;
    for (const std::string& file : files) {
        const std::string path = pathFrom(workingDirectory, file);
        // A relative path from no folder names no folder that can be granted.
        if (!path.starts_with('/'))
            continue;
        const std::string normal = lexicallyNormal(path);
        std::string grant;
        if (const HostFolder* host = hostFolderOf(normal)) {
            grant = host->grant;
        } else {
            const std::string_view folder = folderOfPath(normal);
            grant = grantedPath(holdsHome(folder, homeFolder) ? std::string_view(normal) : folder);
        }
        grant += ":ro";
        if (std::find(grants.begin(), grants.end(), grant) == grants.end())
            grants.push_back(std::move(grant));
    }
    return grants;
}

Game sandboxedGame(const Game& game, const FlatpakApp& app, std::string_view home, std::string_view workingDirectory,
                   std::string_view responseFile, std::string_view saveFolder)
{
    std::vector<std::string> files;
    files.reserve(game.pwads.size() + game.patches.size() + 2);
    if (!game.iwad.empty())
        files.emplace_back(unquotedPath(game.iwad));
    for (const ListBox::Entries* list : {&game.pwads, &game.patches}) {
        for (const auto& entry : *list) {
            if (!entry.text.empty())
                files.emplace_back(unquotedPath(entry.text));
        }
    }
    if (!responseFile.empty())
        files.emplace_back(responseFile);

    Game seen = game;
    seen.iwad = seenFromSandbox(game.iwad);
    seen.pwads = seenFromSandbox(game.pwads);
    seen.patches = seenFromSandbox(game.patches);
    std::vector<std::string>& words = seen.sandboxStart;
    words = {kFlatpakProgram, "run"};
    for (auto [option, value] : {std::pair {"--branch=", &app.branch}, std::pair {"--arch=", &app.arch},
                                 std::pair {"--command=", &app.command}}) {
        if (!value->empty())
            words.push_back(option + *value);
    }
    for (const std::string& grant : flatpakGrants(files, home, workingDirectory))
        words.push_back("--filesystem=" + grant);
    // After the folders that may hold it, so that it is writable inside a folder granted read-only.
    if (saveFolder.starts_with('/') && hostFolderOf(saveFolder) == nullptr &&
        !holdsHome(lexicallyNormal(saveFolder), home.starts_with('/') ? lexicallyNormal(home) : std::string()))
        words.push_back("--filesystem=" + grantedPath(lexicallyNormal(saveFolder)));
    words.push_back(app.appId);
    return seen;
}

} // namespace kw
