#pragma once

#include <string>

#include "platform/posix_platform.h"

namespace kw::fuzz {

// Services that answer every dialog with a cancel and count the messages, for fuzzing the readers.
class QuietServices : public PosixPlatform {
public:
    bool ShowOpen(CommonDialog&) override { return false; }
    bool ShowSave(CommonDialog&) override { return false; }
    int MsgBox(const std::string&, int, const std::string&) override
    {
        ++messages;
        return vbNo;
    }
    std::string InputBox(const std::string&, const std::string&) override { return {}; }
    long Shell(const ProcessStart&) override { return 0; }
    bool IsRunning(long) override { return false; }
    std::string ProgramDirectory() override { return directory; }
    std::string Now() override { return "2026-12-22 10:00:00"; }
    void CloseWindow() override {}

    std::string directory;
    int messages = 0;
};

// A folder for the fuzzer's files, made once: in memory where the machine has /dev/shm.
const std::string& scratchDirectory();
void writeFile(const std::string& path, const uint8_t* data, size_t size);

} // namespace kw::fuzz
