/*
 * Parses a dialog's filter text and decides which file names its patterns take. filterEntries cuts
 * the text into entries, firstFilterTypes hands the first one's patterns to FileTypes, and
 * matchesName runs wildcardMatch on each pattern until one fits. Letter case is folded for ASCII
 * only, so accented letters must match exactly.
 */
#include "file_types.h"

#include <algorithm>

namespace kw {
namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// The length of the character at the start of text: a UTF-8 lead byte with its continuation bytes.
size_t characterLength(std::string_view text)
{
    // The first byte counts whatever it is, so a caller moves on even over malformed text. "é" is
    // C3 A9: A9 is a continuation byte, and the length is 2.
    size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// The whole name matches the pattern, "*" standing for any run of characters and "?" for one.
bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    size_t p = 0;
    size_t n = 0;
    // Where the last "*" stood, and the name's position it is taken up to so far.
    size_t star = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name.substr(n));
        } else if (p < pattern.size() && lower(pattern[p]) == lower(name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // A mismatch after a "*" lets that star take one more character and tries the rest
            // again. With "*.wad" and "a.b.wad" the first dot fits but "b" is no "w", so the star
            // grows until it holds "a.b". Only the last star needs retrying.
            p = star + 1;
            starName += characterLength(name.substr(starName));
            n = starName;
        } else {
            return false;
        }
    }
    // Stars left over at the end stand for nothing; other leftover pattern text means no match.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::vector<FilterEntry> filterEntries(std::string_view filter)
{
    std::vector<FilterEntry> entries;
    while (!filter.empty()) {
        const size_t bar = filter.find('|');
        if (bar == std::string_view::npos)
            break;
        FilterEntry entry {.description = std::string(filter.substr(0, bar)), .patterns = {}};
        std::string_view patterns = filter.substr(bar + 1);
        const size_t next = patterns.find('|');
        // The rest of the filter must be taken before the next line cuts patterns down to this
        // entry.
        filter = next == std::string_view::npos ? std::string_view() : patterns.substr(next + 1);
        patterns = patterns.substr(0, next);
        for (;;) {
            const size_t semicolon = patterns.find(';');
            // An empty piece, as in "*.wad;;*.pk3", is kept here and skipped by the FileTypes
            // constructor.
            entry.patterns.emplace_back(patterns.substr(0, semicolon));
            if (semicolon == std::string_view::npos)
                break;
            patterns.remove_prefix(semicolon + 1);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

FileTypes::FileTypes(const std::vector<std::string>& patterns)
{
    for (const std::string& pattern : patterns) {
        if (pattern.empty())
            continue;
        // The first pattern that isn't empty ends the default of taking every file.
        everyFile_ = false;
        // Matched as an ordinary wildcard, "*.*" would refuse a name without a dot, such as
        // "README".
        if (pattern == "*.*" || pattern == "*") {
            everyFile_ = true;
            break;
        }
        if (equalIgnoringCase(pattern, "*.exe"))
            programs_ = true;
        patterns_.push_back(pattern);
    }
}

bool FileTypes::matchesName(std::string_view name) const
{
    return everyFile_ || std::any_of(patterns_.begin(), patterns_.end(),
                                     [name](const std::string& pattern) { return wildcardMatch(pattern, name); });
}

FileTypes firstFilterTypes(std::string_view filter)
{
    const std::vector<FilterEntry> entries = filterEntries(filter);
    return FileTypes(entries.empty() ? std::vector<std::string> {} : entries.front().patterns);
}

} // namespace kw
