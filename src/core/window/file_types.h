#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw {

// One entry of a file dialog's filter "desc|pat;pat|desc|pat": its description and its patterns.
struct FilterEntry {
    std::string description;
    std::vector<std::string> patterns;
};

// The filter's entries in order; a description without patterns at the end is dropped.
std::vector<FilterEntry> filterEntries(std::string_view filter);

// The files that a filter entry's patterns stand for, with the meaning they have where the filters
// were written: letter case ignored, "*" and "?" the only wildcards, "*.*" every file with or
// without a dot, and "*.exe" the programs (files the user may execute) as well as names ending in
// ".exe". No pattern at all takes every file.
class FileTypes {
public:
    explicit FileTypes(const std::vector<std::string>& patterns);

    // Every file, whatever its name.
    bool everyFile() const { return everyFile_; }
    // Programs count whatever their name.
    bool programs() const { return programs_; }
    // The name alone is one of the patterns' (or every file is).
    bool matchesName(std::string_view name) const;

private:
    std::vector<std::string> patterns_;
    bool everyFile_ = true;
    bool programs_ = false;
};

// The types of a dialog's first filter entry: what it lists when it opens.
FileTypes firstFilterTypes(std::string_view filter);

} // namespace kw
