#include "batch_line.h"

#include <string_view>

namespace kw {
namespace {

constexpr std::string_view kScriptStart = "#!/bin/sh\n";

// The characters that keep a special meaning inside double quotes in sh.
constexpr const char* kSpecialInQuotes = "\\$`\"";

bool isStoredPath(std::string_view text)
{
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// Appends the text as the shell must read it to give the port the text between a stored path's
// quotes unchanged; other text goes as it stands.
void appendForShell(std::string& line, std::string_view text)
{
    if (!isStoredPath(text)) {
        line += text;
        return;
    }
    const std::string_view inside = text.substr(1, text.size() - 2);
    line += '"';
    size_t from = 0;
    for (size_t at = inside.find_first_of(kSpecialInQuotes); at != std::string_view::npos;
         at = inside.find_first_of(kSpecialInQuotes, from)) {
        line.append(inside, from, at - from);
        line += '\\';
        line += inside[at];
        from = at + 1;
    }
    line.append(inside, from);
    line += '"';
}

size_t entriesSize(const ListBox& list)
{
    size_t size = 0;
    for (const auto& entry : list.entries())
        size += entry.text.size() + 1;
    return size;
}

void appendEntries(std::string& line, const char* parameter, const ListBox& list)
{
    if (list.ListCount() == 0)
        return;
    line += parameter;
    for (const auto& entry : list.entries()) {
        appendForShell(line, entry.text);
        line += ' ';
    }
}

} // namespace

std::string batchScript(const std::string& executable, const std::string& iwad, const ListBox& pwads,
                        const ListBox& patches, const std::string& parameters)
{
    std::string script;
    script.reserve(kScriptStart.size() + 32 + executable.size() + iwad.size() + entriesSize(pwads) +
                   entriesSize(patches) + parameters.size());
    script += kScriptStart;
    appendForShell(script, executable);
    script += " -iwad ";
    appendForShell(script, iwad);
    appendEntries(script, " -file ", pwads);
    appendEntries(script, " -deh ", patches);
    if (!parameters.empty()) {
        script += ' ';
        script += parameters;
    }
    script += '\n';
    return script;
}

std::string withBatchExtension(const std::string& path)
{
    // Any dot in the file name counts as an extension, as Windows reads names: "my.game" and
    // ".hidden" are kept as typed, a deliberate name is not second-guessed, and the Qt Save dialog
    // completes names by the same rule, so its replace question covers the name written here.
    const auto slash = path.rfind('/');
    const auto name = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', name) != std::string::npos)
        return path;
    return path + ".bat";
}

} // namespace kw
