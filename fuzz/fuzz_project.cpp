// Project file text as LoadProject reads it: no crash, no hang, and what a clean read gives, written
// again, reads back unchanged.
#include <cstdlib>

#include "storage/project_file.h"

using namespace kw;

namespace {

bool sameEntries(const ListBox::Entries& a, const ListBox::Entries& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text || a[i].selected || b[i].selected)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ProjectSettings first = parseProjectFile(std::string(text));
    if (first.fault != ProjectFault::None)
        return 0;
    // A value the file lacks is the empty text of a fresh window.
    const std::string executable = first.executable.value_or("");
    const std::string iwad = first.iwad.value_or("");
    const std::string written = projectFileText({.modified = "2026-12-22 10:00:00",
                                                 .parameters = first.parameters,
                                                 .executable = executable,
                                                 .iwad = iwad,
                                                 .patches = first.patches,
                                                 .pwads = first.pwads});
    const ProjectSettings second = parseProjectFile(written);
    if (second.fault != ProjectFault::None || second.parameters != first.parameters ||
        second.executable != executable || second.iwad != iwad || !sameEntries(second.patches, first.patches) ||
        !sameEntries(second.pwads, first.pwads))
        std::abort();
    return 0;
}
