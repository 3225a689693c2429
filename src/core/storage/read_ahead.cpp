/*
 * Hands files parsed early to the code that would otherwise read them, matched by path. The read
 * fills one slot for the list, then one for the project it selects, each with a value or an
 * exception. The free functions empty a slot or, finding nothing for their path, read the file at
 * once. The slots have no lock, so the read must finish before a take.
 */
#include "read_ahead.h"

#include <utility>

#include "own_files.h"
#include "text_file.h"
#include "window/paths.h"

namespace kw {

template <class Value>
std::optional<Value> StartupReadAhead::Result<Value>::take(const std::string& wanted)
{
    // A request for another path leaves the result in place for a later match.
    if (path.empty() || path != wanted)
        return std::nullopt;
    // Cleared before the rethrow, so an error too is handed out once and a retry reads the file
    // itself.
    path.clear();
    if (const std::exception_ptr failed = std::exchange(error, nullptr))
        std::rethrow_exception(failed);
    return std::exchange(value, std::nullopt);
}

void StartupReadAhead::read(const std::string& programDirectory, const std::string& executablePath)
{
    // Set before the read, so that a failure is also found under its path.
    list_.path = joinPath(programDirectory, kRegistryFileName);
    try {
        list_.value = parseProjectList(readFile(list_.path));
    } catch (...) {
        list_.error = std::current_exception();
        return;
    }
    // The project Form_Load goes on to load; when it would load none, nothing more is read.
    const ProjectList& list = *list_.value;
    // With two files, index 2 stops here.
    if (!list.selected || !list.complete || *list.selected < 0 || static_cast<size_t>(*list.selected) >= list.files.size())
        return;
    const std::string& name = list.files[static_cast<size_t>(*list.selected)];
    if (!projectFileNameFault(programDirectory, name, executablePath).empty())
        return;
    project_.path = joinPath(programDirectory, name);
    try {
        project_.value = parseProjectFile(readFileShared(project_.path));
    } catch (...) {
        project_.error = std::current_exception();
    }
}

std::optional<ProjectList> StartupReadAhead::takeProjectList(const std::string& path)
{
    return list_.take(path);
}

std::optional<ProjectSettings> StartupReadAhead::takeProject(const std::string& path)
{
    return project_.take(path);
}

ProjectList readProjectList(StartupReadAhead* ahead, const std::string& path)
{
    // An error kept from the early read leaves here, with no second read.
    std::optional<ProjectList> readBefore = ahead ? ahead->takeProjectList(path) : std::nullopt;
    return readBefore ? std::move(*readBefore) : parseProjectList(readFile(path));
}

ProjectSettings readProject(StartupReadAhead* ahead, const std::string& path)
{
    std::optional<ProjectSettings> readBefore = ahead ? ahead->takeProject(path) : std::nullopt;
    // Read now into the heap: a later load (a switch) reuses the pages an earlier one let go.
    return readBefore ? std::move(*readBefore) : parseProjectFile(readFile(path));
}

} // namespace kw
