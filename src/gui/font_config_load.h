#pragma once

#include <thread>

namespace kw {

// Loads the font configuration on a thread of its own while the toolkit starts: fontconfig parses
// its configuration files and maps its caches, some milliseconds that the window's first text
// would otherwise wait for. Waited for before the window is built (and at the latest when this
// goes), so that the configuration is never loaded twice at once.
class FontConfigLoad {
public:
    FontConfigLoad();
    ~FontConfigLoad();
    FontConfigLoad(const FontConfigLoad&) = delete;
    FontConfigLoad& operator=(const FontConfigLoad&) = delete;

    void wait();

private:
    std::thread thread_;
};

} // namespace kw
