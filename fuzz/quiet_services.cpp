/*
 * Gives fuzzing code a scratch folder and writes raw input bytes to files there or elsewhere,
 * aborting when the folder, the open or the write fails.
 */
#include "quiet_services.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kw::fuzz {

const std::string& scratchDirectory()
{
    // The static's initialiser runs once, so later calls return the same folder.
    static const std::string directory = [] {
        std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/kw-fuzz-XXXXXX");
        // mkdtemp replaces the X's in place and needs a writable, NUL-terminated buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr)
            std::abort();
        return std::string(buffer.data());
    }();
    return directory;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

} // namespace kw::fuzz
