#include "font_config_load.h"

#include <fontconfig/fontconfig.h>

namespace kw {

// Qt's font database on Linux asks fontconfig's current configuration, which FcInit loads once.
FontConfigLoad::FontConfigLoad() : thread_([] { FcInit(); }) {}

FontConfigLoad::~FontConfigLoad()
{
    wait();
}

void FontConfigLoad::wait()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace kw
