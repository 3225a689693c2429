// Play: the response file and the start of the port.
#include "window/form1.h"

namespace kw {

void Form1::play_click() {}

} // namespace kw
