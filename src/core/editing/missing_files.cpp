// What the window shows as missing: the files that fields and entries name.
#include <sys/stat.h>

#include "launch/command_line.h"
#include "window/form1.h"

namespace kw {
namespace {

bool isStoredPath(std::string_view text)
{
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// A relative name is found where the port starts.
std::string inFolder(std::string_view path, const std::string& folder)
{
    if (path.empty() || path.front() == '/' || folder.empty())
        return std::string(path);
    return folder + (folder.back() == '/' ? "" : "/") + std::string(path);
}

} // namespace

bool Form1::namesMissingFile(std::string_view text) const
{
    const std::string_view path = isStoredPath(text) ? text.substr(1, text.size() - 2) : text;
    if (path.empty())
        return false;
    struct stat status {};
    return ::stat(inFolder(path, workingDirectory).c_str(), &status) != 0;
}

bool Form1::namesMissingProgram(std::string_view field) const
{
    if (field.empty())
        return false;
    const std::string program = portStart(field, {}).program;
    return program.empty() || system_.ProgramFile(program, workingDirectory).empty();
}

} // namespace kw
