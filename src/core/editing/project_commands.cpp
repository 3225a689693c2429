// The project commands: the switch (the selection event of Combo1), New, Rename and Delete.
#include "window/form1.h"

namespace kw {

void Form1::Combo1_Click()
{
    if (Loading)
        return;
    // The heading shows the name of the project being left; with none current nothing is renamed.
    if (CurrentProject >= 0 && CurrentProject < Combo1.ListCount())
        Combo1.setList(CurrentProject, Label2.Caption);
    SaveSettingsReporting(0);
    CurrentProject = Combo1.ListIndex();
    LoadProject();
    Label2.Caption = Combo1.Text();
}

void Form1::Command8_Click() {}

void Form1::Command9_Click() {}

void Form1::Command11_Click() {}

} // namespace kw
