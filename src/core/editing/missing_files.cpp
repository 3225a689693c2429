// What the window shows as missing: the files that fields and entries name.
#include <sys/stat.h>

#include "launch/command_line.h"
#include "window/form1.h"

namespace kw {
bool Form1::namesMissingFile(std::string_view text) const
{
    const std::string_view path = unquotedPath(text);
    if (path.empty())
        return false;
    // A relative name is found where the port starts.
    struct stat status {};
    return ::stat(pathFrom(workingDirectory, path).c_str(), &status) != 0;
}

bool Form1::namesMissingProgram(std::string_view field) const
{
    if (field.empty())
        return false;
    const std::string program = portStart(field, {}).program;
    return program.empty() || system_.ProgramFile(program, workingDirectory).empty();
}

} // namespace kw
