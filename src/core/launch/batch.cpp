// Save to Batch: the one-line batch file.
#include "window/form1.h"

namespace kw {

void Form1::batch_click() {}

} // namespace kw
