#pragma once

#include <exception>
#include <future>
#include <string>
#include <vector>

#include "project_file.h"
#include "registry.h"
#include "window/services.h"

namespace kw {

// What loading a project finds: the one rule of which file a load reads, for every load alike.
struct ProjectRead {
    enum class Found {
        NoProject,       // no project there: nothing is loaded, as for a missing file
        NotAProjectFile, // its name is no project file (projectFileNameFault): nothing is read
        File,            // the file was read, or its read failed (error)
    };
    Found found = Found::NoProject;
    std::string name;
    ProjectSettings settings;
    // The read's failure, thrown again where the load applies what it read.
    std::exception_ptr error;
};

// Reads the project at this index of the project file names, as a load reads it; throws nothing.
ProjectRead readProjectAt(const std::string& programDirectory, const std::vector<std::string>& fileNames, int index,
                          const std::string& executablePath);

// What start-up reads: launch.ini and, when it holds its whole list, the project it selects. Read
// by Form_Load itself, or ahead while the toolkit starts once the folder is held (no other copy
// writes the files then). A launch.ini that can't be read throws; nothing here touches the window.
struct StartupRead {
    ProjectList list;
    ProjectRead project;
};

StartupRead readStartup(const std::string& programDirectory, const std::string& executablePath);

// readStartup on a thread of its own, for the start to take once the window is built.
std::future<StartupRead> readStartupAhead(System& system);

} // namespace kw
