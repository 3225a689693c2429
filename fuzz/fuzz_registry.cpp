// launch.ini text as start-up reads it: no crash, no hang, and the pairs it read, written again,
// read back whole and unchanged.
#include <cstdlib>

#include "storage/registry.h"

using namespace kw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ProjectList first = parseProjectList(text);
    if (first.names.size() != first.files.size() || (first.counted && !first.selected) ||
        (first.complete && !first.counted))
        std::abort();
    // Start-up selects the stored index only when the whole list was read and holds it.
    const int count = static_cast<int>(first.names.size());
    const int selected = first.complete && *first.selected >= -1 && *first.selected < count ? *first.selected : -1;
    const ProjectList second = parseProjectList(projectListText(selected, first.names, first.files));
    if (!second.complete || second.selected != selected || second.names != first.names || second.files != first.files)
        std::abort();
    return 0;
}
