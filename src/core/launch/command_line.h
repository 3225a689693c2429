#pragma once

#include <string>
#include <string_view>

#include "window/services.h"

namespace kw {

// The port's start from the executable field's text and the response file's path, split the way
// the system finds the program: a leading "..." is the program without its quotes, otherwise the
// text up to the first space; the rest is split on spaces and tabs, double quotes grouping (and
// removed). The response-file argument "@" + path is always appended as one argument of its own,
// whatever the path holds. Never fails: an empty program is the caller's file-not-found.
ProcessStart portStart(std::string_view executableField, std::string_view responseFile);

// Throws VbError naming the field when its program is not the whole stored path the user chose: a
// double quote inside a stored path ends the program there, and the system would start the program
// named by the part before it (/games/we for "/games/we"ird/port"). That is the case when the
// program's closing quote is followed by more of the same word, or when the field's quotes don't
// pair up. A program name followed by its own arguments passes.
void checkProgramPath(std::string_view executableField);

// The word as a POSIX shell hands it to a program when it is typed or pasted, interactive bash
// included: as it stands when it holds only letters, digits and "-_./:,+@", otherwise between single
// quotes, each ' in it written '\''. Never double quotes, where $, ` and \ act and bash expands !.
std::string shellWord(std::string_view word);

// The start as one line that any POSIX shell runs the same way, typed, pasted or given to sh -c: the
// program and each argument as shellWord writes it, a space between them.
std::string commandLineText(const ProcessStart& start);

} // namespace kw
