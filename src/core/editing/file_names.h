#pragma once

#include <string>
#include <string_view>

namespace kw {

class Form1;

// Why the full path of a chosen or dropped file can't become a stored path, if it can't.
enum class NameFault {
    None,
    LineBreakOrQuote, // a CR or LF would split the project file's line, a quote would end the stored path
    NotUtf8,          // the window could only show, and give back, other bytes than the file's
};

NameFault nameFault(std::string_view path);

// The path as a message can show it: each byte that is not part of valid UTF-8 text, and each CR
// or LF, becomes U+FFFD.
std::string shownPath(std::string_view path);

// Why such names are refused, in the words of a message: "a line break or a double quote", or
// "bytes that aren't UTF-8 text".
const char* nameFaultWhat(NameFault fault);

// True when the path can be stored; otherwise shows the one critical message that names the file and
// says why, and returns false.
bool isStorablePath(Form1& form, std::string_view path);

} // namespace kw
