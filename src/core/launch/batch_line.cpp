#include "batch_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "window/paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kw {
namespace {

constexpr std::string_view kScriptStart = "#!/bin/sh\n";
constexpr std::string_view kIwad = " -iwad ";
constexpr std::string_view kFile = " -file ";
constexpr std::string_view kDeh = " -deh ";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSpecialInQuotes(char c)
{
    return c == '\\' || c == '$' || c == '`' || c == '"';
}

// Writes the script into a buffer sized for it beforehand, so that the common case, a stored path
// with nothing to escape, costs one pass that copies and checks sixteen bytes at a time: the
// script of a full project holds megabytes and should cost little more than copying them.
class ScriptWriter {
public:
    explicit ScriptWriter(size_t size) : out_(size, '\0'), next_(out_.data()) {}

    void put(char c)
    {
        room(1);
        *next_++ = c;
    }

    void put(std::string_view text)
    {
        room(text.size());
        std::memcpy(next_, text.data(), text.size());
        next_ += text.size();
    }

    // The text as the shell must read it to give the port the text between a stored path's quotes
    // unchanged; other text as it stands.
    void putForShell(std::string_view text)
    {
        if (!isStoredPath(text)) {
            put(text);
            return;
        }
        room(text.size());
        if (!copiedWithoutSpecials(text)) {
            put('"');
            for (const char c : text.substr(1, text.size() - 2)) {
                if (isSpecialInQuotes(c))
                    put('\\');
                put(c);
            }
            put('"');
        }
    }

    std::string finish()
    {
        out_.resize(static_cast<size_t>(next_ - out_.data()));
        return std::move(out_);
    }

private:
    void room(size_t bytes)
    {
        const size_t used = static_cast<size_t>(next_ - out_.data());
        if (out_.size() - used >= bytes)
            return;
        out_.resize(std::max(out_.size() * 2, used + bytes));
        next_ = out_.data() + used;
    }

    // Copies a stored path that has room and holds nothing to escape between its quotes; false,
    // with nothing written as far as the script goes, when it holds something.
    bool copiedWithoutSpecials(std::string_view text)
    {
        const size_t size = text.size();
#if defined(__SSE2__)
        if (size >= 16) {
            const __m128i backslash = _mm_set1_epi8('\\');
            const __m128i dollar = _mm_set1_epi8('$');
            const __m128i backtick = _mm_set1_epi8('`');
            const __m128i quote = _mm_set1_epi8('"');
            // Copies the sixteen bytes at `at` and gives a bit for each of them that needs escaping.
            const auto copy16 = [&](size_t at) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(next_ + at), bytes);
                const __m128i hits =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, dollar)),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, backtick), _mm_cmpeq_epi8(bytes, quote)));
                return static_cast<unsigned>(_mm_movemask_epi8(hits));
            };
            // The outer quotes are bit 0 of the first block and bit 15 of the last, which ends with
            // the text and may read again bytes that an earlier block read.
            unsigned found = 0;
            if (size == 16) {
                found = copy16(0) & 0x7ffeu;
            } else {
                found = copy16(0) & ~1u;
                for (size_t at = 16; at + 16 < size; at += 16)
                    found |= copy16(at);
                found |= copy16(size - 16) & 0x7fffu;
            }
            if (found != 0)
                return false;
            next_ += size;
            return true;
        }
#endif
        for (size_t i = 1; i + 1 < size; ++i) {
            if (isSpecialInQuotes(text[i]))
                return false;
        }
        std::memcpy(next_, text.data(), size);
        next_ += size;
        return true;
    }

    std::string out_;
    char* next_;
};

// The bytes the list's entries take when nothing in them needs escaping.
size_t entriesSize(std::string_view parameter, const ListBox& list)
{
    if (list.ListCount() == 0)
        return 0;
    size_t size = parameter.size();
    for (const auto& entry : list.entries())
        size += entry.text.size() + 1;
    return size;
}

template <class Line>
void putEntries(Line& line, std::string_view parameter, const ListBox& list)
{
    if (list.ListCount() == 0)
        return;
    line.put(parameter);
    for (const auto& entry : list.entries()) {
        line.putForShell(entry.text);
        line.put(' ');
    }
}

// The one line of the script, piece by piece: the script writes it, and the argument list is what
// the script's shell makes of it.
template <class Line>
void putLine(Line& line, const std::string& executable, const std::string& iwad, const ListBox& pwads,
             const ListBox& patches, const std::string& parameters)
{
    line.putForShell(executable);
    line.put(kIwad);
    line.putForShell(iwad);
    putEntries(line, kFile, pwads);
    putEntries(line, kDeh, patches);
    if (!parameters.empty()) {
        line.put(' ');
        line.put(parameters);
    }
}

// The words the shell reads from the pieces of the line: a stored path is the one word between its
// quotes (the script escapes what it holds), any other text splits at spaces, double quotes grouping.
class ShellWords {
public:
    explicit ShellWords(size_t reserve) { words_.reserve(reserve); }

    void put(char) {}
    void put(std::string_view text) { appendWords(words_, text); }
    void putForShell(std::string_view text)
    {
        if (isStoredPath(text))
            words_.emplace_back(text.substr(1, text.size() - 2));
        else
            put(text);
    }

    std::vector<std::string> finish() { return std::move(words_); }

private:
    std::vector<std::string> words_;
};

} // namespace

std::string batchScript(const std::string& executable, const std::string& iwad, const ListBox& pwads,
                        const ListBox& patches, const std::string& parameters)
{
    ScriptWriter script(kScriptStart.size() + executable.size() + kIwad.size() + iwad.size() +
                        entriesSize(kFile, pwads) + entriesSize(kDeh, patches) +
                        (parameters.empty() ? 0 : 1 + parameters.size()) + 1);
    script.put(kScriptStart);
    putLine(script, executable, iwad, pwads, patches, parameters);
    script.put('\n');
    return script.finish();
}

std::vector<std::string> batchArguments(const std::string& executable, const std::string& iwad, const ListBox& pwads,
                                        const ListBox& patches, const std::string& parameters)
{
    ShellWords words(static_cast<size_t>(pwads.ListCount()) + static_cast<size_t>(patches.ListCount()) + 8);
    putLine(words, executable, iwad, pwads, patches, parameters);
    return words.finish();
}

void appendWords(std::vector<std::string>& words, std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i == text.size())
            break;
        std::string word;
        bool quoted = false;
        for (; i < text.size() && (quoted || !isBlank(text[i])); ++i) {
            if (text[i] == '"')
                quoted = !quoted;
            else
                word += text[i];
        }
        words.push_back(std::move(word));
    }
}

} // namespace kw
