// The executable and IWAD pickers.
#include "window/form1.h"

namespace kw {

void Form1::Command1_Click() {}

void Form1::Command10_Click() {}

} // namespace kw
