#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "window/controls.h"

namespace kw {

// The line a project file begins with, after its comments: the version of the file's format, not
// of the program, so that a release that raises the program's version reads every file as before.
inline constexpr std::string_view kFormatVersionLine = "Version  2. 7. 0";

// What stopped the reading of a project file; what was read before it is kept.
enum class ProjectFault {
    None,
    OtherVersion, // the first line that is not a comment is not the format's version line
    ListFull,     // a list would grow past 32,767 entries: the entry that did not fit ends the reading
};

// The values a project file holds, as its reader finds them.
struct ProjectSettings {
    std::string parameters;
    // Absent when the file ends before their lines: the window keeps what it showed.
    std::optional<std::string> executable;
    std::optional<std::string> iwad;
    ListBox::Entries patches;
    ListBox::Entries pwads;
    ProjectFault fault = ProjectFault::None;
};

// Reads a project file's text: comments skipped wherever they stand, the values counted by the
// lines that are not comments, CR LF, LF and CR line ends alike. The two lists keep the text and
// point into it, so that no entry is copied or allocated on its own.
ProjectSettings parseProjectFile(std::string text);
ProjectSettings parseProjectFile(const SharedText& text);

// The values a project file is written from, seen where they are kept.
struct ProjectFileValues {
    std::string_view modified; // the date and time the first line names
    std::string_view parameters;
    std::string_view executable;
    std::string_view iwad;
    const ListBox::Entries& patches;
    const ListBox::Entries& pwads;
};

// The whole text of a project file, every line with its CR LF. Parameters that begin with ";"
// get one space before them and line breaks in them become spaces, so that they keep their line.
std::string projectFileText(const ProjectFileValues& project);

} // namespace kw
