#include "response_file.h"

#include <string_view>

#include "storage/text_file.h"

namespace kw {
namespace {

constexpr std::string_view kIwad = "-iwad ";
constexpr std::string_view kFile = "-file ";
constexpr std::string_view kDeh = "-deh ";

// The bytes appendLines writes: a line for each entry, the prefix before it.
size_t linesSize(std::string_view prefix, const ListBox& list)
{
    size_t size = 0;
    for (const auto& e : list.entries())
        size += prefix.size() + e.text.size() + kLineEnd.size();
    return size;
}

// A line for each entry of the list, the prefix before it.
void appendLines(std::string& out, std::string_view prefix, const ListBox& list)
{
    for (const auto& e : list.entries()) {
        out += prefix;
        appendLine(out, e.text);
    }
}

} // namespace

std::string responseFileText(const std::string& iwad, const ListBox& pwads, const ListBox& patches,
                             const std::string& parameters)
{
    std::string out;
    out.reserve(kIwad.size() + iwad.size() + kLineEnd.size() + linesSize(kFile, pwads) + linesSize(kDeh, patches) +
                (parameters.empty() ? 0 : parameters.size() + kLineEnd.size()));
    out += kIwad;
    appendLine(out, iwad);
    appendLines(out, kFile, pwads);
    appendLines(out, kDeh, patches);
    if (!parameters.empty())
        appendLine(out, parameters);
    return out;
}

} // namespace kw
