#include "startup_files.h"

#include "own_files.h"
#include "text_file.h"
#include "base/paths.h"

namespace kw {
namespace {

template <class Value, class Read>
ReadValue<Value> readValue(Read read)
{
    try {
        return {read(), nullptr};
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
}

} // namespace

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
    read.settings =
        readValue<ProjectSettings>([&] { return parseProjectFile(readFile(joinPath(programDirectory, read.name))); });
    return read;
}

StartupFiles readStartupFiles(const std::string& programDirectory, const std::string& executablePath)
{
    StartupFiles files {.programDirectory = programDirectory,
                        .list = readValue<ProjectList>(
                            [&] { return parseProjectList(readFile(joinPath(programDirectory, kRegistryFileName))); }),
                        .project = {}};
    // A list cut short is start-up's failure path, which loads no project.
    if (files.list.value && files.list.value->complete)
        files.project =
            readProjectAt(programDirectory, files.list.value->files, *files.list.value->selected, executablePath);
    return files;
}

} // namespace kw
