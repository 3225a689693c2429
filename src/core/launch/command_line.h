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

} // namespace kw
