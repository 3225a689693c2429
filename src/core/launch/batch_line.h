#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game.h"

namespace kw {

// The saved game as a /bin/sh script: "#!/bin/sh", LF, then one line and its LF: the executable,
// " -iwad ", the IWAD, then " -file " and each PWAD entry with a space after it, " -deh " and each
// patch entry with a space after it, and " " with the parameters. A field or entry in stored-path
// form (a double quote at each end) gets a backslash before each \ $ ` and " between its quotes, so
// the shell hands the port the path unchanged; any other text, and the parameters, is written as it
// stands, for the user's own shell words; then each start option, quoted as shellWord quotes it. An
// executable field that is a stored path followed by the port's own words ("/p" -config "a b") is
// the path, written so, and the words as they stand. A game's sandboxStart stands in place of the
// path, each word quoted as shellWord quotes it.
std::string batchScript(const Game& game);

// The words the script's shell makes of its line, which a port started directly gets: the
// executable, "-iwad" and the IWAD, "-file" and each PWAD, "-deh" and each patch (each flag only
// where its list is not empty), then the parameters' words, then the start options. A stored path
// (the executable's, before its own words) is one word without its quotes; other text, the
// parameters too, is split as appendWords splits it. A game's sandboxStart comes first, in place of
// the executable's path.
std::vector<std::string> batchArguments(const Game& game);

// The bytes that separate words: a space and a tab.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Appends the words of text split as a shell splits text that holds no shell syntax: spaces and
// tabs separate words, double quotes group (and are removed; an unclosed one runs to the end).
void appendWords(std::vector<std::string>& words, std::string_view text);

// A word of a text split as appendWords splits it, with the bytes it was made of: [begin, end).
struct WordSpan {
    size_t begin;
    size_t end;
    std::string word;
};
std::vector<WordSpan> wordSpans(std::string_view text);

// The extension a batch file name gets, without its dot: the Save dialog adds it to a name typed
// without a dot.
inline constexpr const char* kBatchExtension = "bat";

} // namespace kw
