#include "batch_line.h"

namespace kw {
namespace {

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
        line += entry.text;
        line += ' ';
    }
}

} // namespace

std::string batchLine(const std::string& executable, const std::string& iwad, const ListBox& pwads,
                      const ListBox& patches, const std::string& parameters)
{
    std::string line;
    line.reserve(32 + executable.size() + iwad.size() + entriesSize(pwads) + entriesSize(patches) +
                 parameters.size());
    line += '@';
    line += executable;
    line += " -iwad ";
    line += iwad;
    appendEntries(line, " -file ", pwads);
    appendEntries(line, " -deh ", patches);
    if (!parameters.empty()) {
        line += ' ';
        line += parameters;
    }
    return line;
}

std::string withBatchExtension(const std::string& path)
{
    // Any dot in the file name counts as an extension, the way Windows, where the file is run,
    // reads names: "my.game" and ".hidden" are kept as typed, a deliberate name is not second-guessed,
    // and the Qt Save dialog completes names by the same rule, so its replace question covers the
    // name written here.
    const auto slash = path.rfind('/');
    const auto name = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', name) != std::string::npos)
        return path;
    return path + ".bat";
}

} // namespace kw
