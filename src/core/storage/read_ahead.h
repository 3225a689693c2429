#pragma once

#include <exception>
#include <optional>
#include <string>

#include "project_file.h"
#include "registry.h"

namespace kw {

// Start-up's reads done ahead, on another thread while the toolkit starts: the project list and
// the project file it selects, each read and parsed as Form_Load reads them. Form_Load takes a
// result only for the path it reads itself, and only once; what the read found, an error included,
// is what its own read would have found a moment later, as the folder is already held. Nothing
// here touches the window or the program's state.
class StartupReadAhead {
public:
    // Reads the program directory's project list and the project file it selects.
    void read(const std::string& programDirectory, const std::string& executablePath);

    // The result read ahead for this path, taken out; none when that path was not read ahead.
    // An error the read met is thrown here, where reading the file would have thrown it.
    std::optional<ProjectList> takeProjectList(const std::string& path);
    std::optional<ProjectSettings> takeProject(const std::string& path);

private:
    template <class Value>
    struct Result {
        std::string path;
        std::optional<Value> value;
        std::exception_ptr error;

        std::optional<Value> take(const std::string& wanted);
    };

    Result<ProjectList> list_;
    Result<ProjectSettings> project_;
};

// The project list, or the project file, at the path: what the read-ahead (if any) read of that
// path, else read and parsed now.
ProjectList readProjectList(StartupReadAhead* ahead, const std::string& path);
ProjectSettings readProject(StartupReadAhead* ahead, const std::string& path);

} // namespace kw
