// Project files as LoadProject reads them: no crash, no hang, and a clean load saved again reads back unchanged.
#include <cstdlib>
#include <unistd.h>

#include "quiet_services.h"
#include "window/form1.h"

using namespace kw;

namespace {

bool sameProject(const Form1& a, const Form1& b)
{
    const auto texts = [](const ListBox& list) {
        std::vector<std::string> out;
        for (const auto& e : list.entries())
            out.push_back(e.text);
        return out;
    };
    return a.Text1.Text == b.Text1.Text && a.exePath.Text == b.exePath.Text && a.IWAD.Text == b.IWAD.Text &&
           texts(a.wadlist[0]) == texts(b.wadlist[0]) && texts(a.wadlist[1]) == texts(b.wadlist[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietDialogs dialogs;
    fuzz::QuietSystem system;
    system.directory = fuzz::scratchDirectory();
    const std::string path = system.directory + "/doom.cfg";
    ::unlink((path + ".bak").c_str());
    fuzz::writeFile(path, data, size);

    Form1 first(dialogs, system);
    first.LoadProject();
    if (dialogs.messages != 0)
        return 0;
    first.SaveProject();

    Form1 second(dialogs, system);
    second.LoadProject();
    if (dialogs.messages != 0 || !sameProject(first, second))
        std::abort();
    return 0;
}
