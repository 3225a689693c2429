#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "project_file.h"
#include "registry.h"

namespace kw {

// A file read and parsed, or the error its read met, kept to be thrown where the value is used.
template <class Value>
struct ReadValue {
    std::optional<Value> value;
    std::exception_ptr error;

    // The value; the read's error is thrown here instead, where reading the file would have thrown it.
    Value take()
    {
        if (error)
            std::rethrow_exception(std::exchange(error, nullptr));
        return std::move(*value);
    }
};

// What loading a project finds: the one rule of which file a load reads, for every load alike.
struct ProjectRead {
    enum class Found {
        NoProject,       // no project there: nothing is loaded, as for a missing file
        NotAProjectFile, // its name is no project file (projectFileNameFault): nothing is read
        File,            // the file was read, or its read failed
    };
    Found found = Found::NoProject;
    std::string name;
    ReadValue<ProjectSettings> settings;
};

// Reads the project at this index of the project file names, as a load reads it.
ProjectRead readProjectAt(const std::string& programDirectory, const std::vector<std::string>& fileNames, int index,
                          const std::string& executablePath);

// What start-up reads: launch.ini and, when it holds its whole list, the project it selects. Read by
// Form_Load itself, or ahead on a worker while the toolkit starts, once the folder is held (no other
// copy writes the files then), and handed to Form_Load. Nothing here touches the window or the
// program's state.
struct StartupFiles {
    std::string programDirectory;
    ReadValue<ProjectList> list;
    ProjectRead project;
};

StartupFiles readStartupFiles(const std::string& programDirectory, const std::string& executablePath);

} // namespace kw
