#include "startup_files.h"

#include "own_files.h"
#include "text_file.h"
#include "base/paths.h"

namespace kw {

ProjectRead readProjectAt(const std::string& programDirectory, const std::vector<std::string>& fileNames, int index,
                          const std::string& executablePath)
{
    ProjectRead read;
    if (index < 0 || static_cast<size_t>(index) >= fileNames.size())
        return read;
    read.name = fileNames[static_cast<size_t>(index)];
    // Without a file name the path is the program directory itself, which can't be opened as a file;
    // one of the program's own files is not a project and is never read as one.
    if (!projectFileNameFault(programDirectory, read.name, executablePath).empty()) {
        read.found = ProjectRead::Found::NotAProjectFile;
        return read;
    }
    read.found = ProjectRead::Found::File;
    try {
        read.settings = parseProjectFile(readFile(joinPath(programDirectory, read.name)));
    } catch (...) {
        read.error = std::current_exception();
    }
    return read;
}

StartupRead readStartup(const std::string& programDirectory, const std::string& executablePath)
{
    StartupRead read {.list = parseProjectList(readFile(joinPath(programDirectory, kRegistryFileName))), .project = {}};
    // A list cut short is start-up's failure path, which loads no project.
    if (read.list.complete)
        read.project = readProjectAt(programDirectory, read.list.files, *read.list.selected, executablePath);
    return read;
}

std::future<StartupRead> readStartupAhead(System& system)
{
    return std::async(std::launch::async,
                      [directory = system.ProgramDirectory(), executable = system.ExecutablePath()] {
                          return readStartup(directory, executable);
                      });
}

} // namespace kw
