#include "response_file.h"

#include "storage/text_file.h"

namespace kw {

std::string responseFileText(const std::string& iwad, const ListBox& pwads, const ListBox& patches,
                             const std::string& parameters)
{
    size_t size = 8 + iwad.size() + parameters.size() + 2;
    for (const auto& e : pwads.entries())
        size += 8 + e.text.size();
    for (const auto& e : patches.entries())
        size += 7 + e.text.size();
    std::string out;
    out.reserve(size);
    appendLine(out, "-iwad " + iwad);
    for (const auto& e : pwads.entries()) {
        out += "-file ";
        appendLine(out, e.text);
    }
    for (const auto& e : patches.entries()) {
        out += "-deh ";
        appendLine(out, e.text);
    }
    if (!parameters.empty())
        appendLine(out, parameters);
    return out;
}

} // namespace kw
