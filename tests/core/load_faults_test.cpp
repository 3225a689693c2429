// Project files that can't be loaded for their size: one past what a settings file may be, and one
// that exhausts the memory the load may take.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "storage/text_file.h"
#include "support/fixture.h"
#include "support/unprivileged.h"

#if defined(__SANITIZE_ADDRESS__)
#define KW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_ADDRESS_SANITIZER 1
#endif
#endif

namespace kw::test {
namespace {

namespace fs = std::filesystem;

const std::string kLoadMessage = "I had a problem loading the config file you specified.";
const std::string kOther = crlf({"Version  2. 7. 0", "-warp 1 1", "\"/doom/port\"", "\"/doom/doom2.wad\"", "end"});

// A project file of the size given, mostly a hole (it takes next to no disk): a whole project, a
// comment line opened after it that the hole fills with NUL bytes, and one more PWAD at its end.
void writeSparseProject(const std::string& path, off_t size)
{
    writeBytes(path, crlf({";Last modified yesterday", "Version  2. 7. 0", "-read", "\"/doom/port\"",
                           "\"/doom/doom2.wad\"", "end", "\"/maps/a.wad\""}) +
                         ";");
    const std::string tail = "\r\n\"/maps/b.wad\"\r\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
}

// The first and the last bytes of a file, which tell a kept file from another of the same size.
std::string endsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(64, '\0');
    std::string tail(16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    in.seekg(-static_cast<std::streamoff>(tail.size()), std::ios::end);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return head + tail;
}

struct stat statusOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

using LoadFaults = FormTest;

// Catches a project file of any size read whole (one filled by mistake exhausts memory, and its
// lines were applied), a refusal that is not a failed load (no message, or no .bak at the first
// save), and the .bak of such a file made by copying it instead of renaming it.
TEST_F(LoadFaults, AFileLargerThan512MiBIsRefusedUnreadAndItsCopyIsTheFileRenamed)
{
    TempDir elsewhere;
    int round = 0;
    for (const bool throughALink : {false, true}) {
        for (const bool readAhead : {false, true}) {
            SCOPED_TRACE(std::string(throughALink ? "through a link" : "in the program directory") +
                         (readAhead ? ", read ahead" : ""));
            freshRun();
            // Behind a link, the file lies in another folder: its copy is made there.
            const std::string name = "big" + std::to_string(++round) + ".cfg";
            const std::string big = throughALink ? elsewhere.file(name) : dir->file(name);
            writeSparseProject(big, (off_t {512} << 20) + 1);
            if (throughALink)
                fs::create_symlink(big, dir->file(name));
            writeBytes(dir->file("launch.ini"), crlf({" 0 ", " 2 ", "Big", name, "Other", "other.cfg"}));
            writeBytes(dir->file("other.cfg"), kOther);
            const struct stat before = statusOf(big);
            if (readAhead)
                form->Form_Load(readStartupAhead(services));
            else
                form->Form_Load();
            ASSERT_EQ(services.messages.size(), 1u);
            EXPECT_EQ(services.messages[0].prompt, kLoadMessage);
            EXPECT_EQ(services.messages[0].style, vbCritical);
            EXPECT_EQ(form->Text1.Text, "");
            EXPECT_EQ(form->exePath.Text, "");
            EXPECT_EQ(form->wadlist[0].ListCount(), 0);
            EXPECT_EQ(form->Label2.Caption, "Big");
            form->Text1.Text = "-edited";
            form->Form_Unload();

            EXPECT_EQ(services.messages.size(), 1u) << promptsOf(services.messages);
            const struct stat kept = statusOf(big + ".bak");
            EXPECT_EQ(kept.st_ino, before.st_ino) << "the .bak is a copy, not the file itself";
            EXPECT_EQ(kept.st_size, before.st_size);
            EXPECT_NE(readBytes(dir->file(name)).find("\r\n-edited\r\n"), std::string::npos);
            EXPECT_EQ(fs::is_symlink(dir->file(name)), throughALink);
            EXPECT_FALSE(fileExists(dir->file(name + ".bak.1")));
        }
    }
}

// Catches a load that runs out of memory left half done: the bare fault shown instead of the load
// message, start-up left unfinished (still Loading, so no switch works), and the first save writing
// the empty window over the file without keeping a .bak. The file is 192 MiB, the memory the load
// may take beyond what the test holds 64 MiB: its read fails every time, wherever it is read.
TEST_F(LoadFaults, ALoadThatRunsOutOfMemoryIsAFailedLoadAndTheFileIsKept)
{
#ifdef KW_ADDRESS_SANITIZER
    GTEST_SKIP() << "under AddressSanitizer an allocation that fails ends the program, by its design";
#endif
    constexpr off_t kSize = off_t {192} << 20;
    const auto limitMemory = [] {
        // The address space the child holds now (the first field of statm, in pages), and 64 MiB more.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        if (!(statm >> pages))
            return false;
        const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t {64} << 20);
        const rlimit memory {limit, limit};
        return ::setrlimit(RLIMIT_AS, &memory) == 0;
    };
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "read by start-up");
        freshRun();
        const std::string big = dir->file("big.cfg");
        writeSparseProject(big, kSize);
        const std::string original = endsOf(big);
        writeBytes(dir->file("launch.ini"), crlf({" 0 ", " 2 ", "Big", "big.cfg", "Other", "other.cfg"}));
        writeBytes(dir->file("other.cfg"), kOther);

        const ScenarioResult result = runInChild(limitMemory, [&]() -> std::string {
            try {
                if (readAhead)
                    form->Form_Load(readStartupAhead(services));
                else
                    form->Form_Load();
            } catch (const std::exception& error) {
                return std::string("start-up let out ") + error.what();
            }
            Differences found;
            found.check("the messages", promptsOf(services.messages),
                        ::testing::PrintToString(kLoadMessage + "\rThere was not enough memory to read it."));
            found.check("the style", services.messages.empty() ? 0 : services.messages[0].style, vbCritical);
            found.check("Loading", form->Loading, false);
            found.check("the heading", form->Label2.Caption, std::string("Big"));
            found.check("the current project", form->CurrentProject, int16_t {0});
            found.check("the PWADs", form->wadlist[0].ListCount(), int16_t {0});
            // Start-up is over: the switch works, and saves the project it leaves.
            form->Text1.Text = "-edited";
            form->Combo1.setListIndex(1);
            found.check("the parameters after the switch", form->Text1.Text, std::string("-warp 1 1"));
            found.check("the messages after the switch", services.messages.size(), size_t {1});
            form->Form_Unload();
            return failureOf(found.result());
        });
        ASSERT_TRUE(result.ran) << "could not limit the child's memory";
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(statusOf(big + ".bak").st_size, kSize);
        EXPECT_EQ(endsOf(big + ".bak"), original);
        EXPECT_NE(readBytes(big).find("\r\n-edited\r\n"), std::string::npos);
    }
}

} // namespace
} // namespace kw::test
