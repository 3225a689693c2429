// launch.ini as start-up reads it: no crash, no hang, and what the writer then writes reads back unchanged.
#include <cstdlib>

#include "quiet_services.h"
#include "window/form1.h"

using namespace kw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietDialogs dialogs;
    fuzz::QuietSystem system;
    system.directory = fuzz::scratchDirectory();
    fuzz::writeFile(system.directory + "/launch.ini", data, size);

    Form1 first(dialogs, system);
    first.Form_Load();
    // Start-up has written launch.ini again (the failure path) or left it; write it from the window now.
    first.SaveSettings(ProjectSave::Skip);

    Form1 second(dialogs, system);
    second.Form_Load();
    if (second.Combo1.items() != first.Combo1.items() || second.Combo2.items() != first.Combo2.items() ||
        second.Combo1.ListIndex() != first.Combo1.ListIndex())
        std::abort();
    return 0;
}
