#pragma once

#include <optional>
#include <string>

#include "platform/posix_platform.h"

namespace kw::fuzz {

// Dialogs that answer every question with a cancel or No and count the messages, for fuzzing the readers.
class QuietDialogs : public Dialogs {
public:
    bool ShowOpen(CommonDialog&, const DialogStart&) override { return false; }
    bool ShowSave(CommonDialog&, const DialogStart&) override { return false; }
    int MsgBox(const std::string&, int, const std::string&) override
    {
        ++messages;
        return vbNo;
    }
    int MsgBoxWithDetails(const std::string& prompt, int style, const std::string& title, const std::string&) override
    {
        return MsgBox(prompt, style, title);
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&) override { return std::nullopt; }
    void CloseWindow() override {}
    void SetClipboardText(const std::string&) override {}

    int messages = 0;
};

// The real system over the fuzzer's folder, with a clock that stands still so that two saves compare equal.
class QuietSystem : public PosixPlatform {
public:
    std::string ProgramDirectory() override { return directory; }
    std::string Now() override { return "2026-12-22 10:00:00"; }

    std::string directory;
};

// A folder for the fuzzer's files, made once: in memory where the machine has /dev/shm.
const std::string& scratchDirectory();
void writeFile(const std::string& path, const uint8_t* data, size_t size);

} // namespace kw::fuzz
