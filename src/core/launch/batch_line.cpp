#include "batch_line.h"

#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kw {
namespace {

constexpr std::string_view kScriptStart = "#!/bin/sh\n";

bool isStoredPath(std::string_view text)
{
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

bool isSpecialInQuotes(char c)
{
    return c == '\\' || c == '$' || c == '`' || c == '"';
}

// The position of the first character in [from, end) that needs a backslash inside double quotes,
// or end. Sixteen bytes at a time where the processor can: the script of a full project scans
// megabytes, and it should cost little more than copying them.
size_t nextSpecial(std::string_view text, size_t from, size_t end)
{
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i dollar = _mm_set1_epi8('$');
    const __m128i backtick = _mm_set1_epi8('`');
    const __m128i quote = _mm_set1_epi8('"');
    const auto firstIn16 = [&](size_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, dollar)),
                                          _mm_or_si128(_mm_cmpeq_epi8(bytes, backtick), _mm_cmpeq_epi8(bytes, quote)));
        const int mask = _mm_movemask_epi8(hits);
        return mask == 0 ? end : at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    };
    if (end - from >= 16) {
        for (; from + 16 <= end; from += 16) {
            if (const size_t hit = firstIn16(from); hit != end)
                return hit;
        }
        // The last bytes in one block that ends at end; the bytes it reads again held nothing.
        return from == end ? end : firstIn16(end - 16);
    }
#endif
    for (; from < end; ++from) {
        if (isSpecialInQuotes(text[from]))
            return from;
    }
    return end;
}

// Appends the text as the shell must read it to give the port the text between a stored path's
// quotes unchanged; other text goes as it stands.
void appendForShell(std::string& line, std::string_view text)
{
    if (!isStoredPath(text)) {
        line += text;
        return;
    }
    const size_t end = text.size() - 1;
    size_t at = nextSpecial(text, 1, end);
    if (at == end) {
        line += text;
        return;
    }
    size_t from = 0;
    for (; at < end; at = nextSpecial(text, from, end)) {
        line.append(text, from, at - from);
        line += '\\';
        line += text[at];
        from = at + 1;
    }
    line.append(text, from, text.size() - from);
}

size_t entriesSize(const ListBox& list)
{
    size_t size = 0;
    for (const auto& entry : list.entries())
        size += entry.text.size() + 1;
    return size;
}

void appendEntries(std::string& line, const char* parameter, const ListBox& list)
{
    if (list.ListCount() == 0)
        return;
    line += parameter;
    const auto& entries = list.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Each entry's text lies in a block of its own: asking for the next ones early keeps the
        // scan from waiting on memory entry by entry.
        if (i + 8 < entries.size())
            __builtin_prefetch(entries[i + 8].text.data());
        appendForShell(line, entries[i].text);
        line += ' ';
    }
}

} // namespace

std::string batchScript(const std::string& executable, const std::string& iwad, const ListBox& pwads,
                        const ListBox& patches, const std::string& parameters)
{
    std::string script;
    script.reserve(kScriptStart.size() + 32 + executable.size() + iwad.size() + entriesSize(pwads) +
                   entriesSize(patches) + parameters.size());
    script += kScriptStart;
    appendForShell(script, executable);
    script += " -iwad ";
    appendForShell(script, iwad);
    appendEntries(script, " -file ", pwads);
    appendEntries(script, " -deh ", patches);
    if (!parameters.empty()) {
        script += ' ';
        script += parameters;
    }
    script += '\n';
    return script;
}

std::string withBatchExtension(const std::string& path)
{
    // Any dot in the file name counts as an extension, as Windows reads names: "my.game" and
    // ".hidden" are kept as typed, a deliberate name is not second-guessed, and the Qt Save dialog
    // completes names by the same rule, so its replace question covers the name written here.
    const auto slash = path.rfind('/');
    const auto name = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', name) != std::string::npos)
        return path;
    return path + ".bat";
}

} // namespace kw
