// A fault of the program met inside a command: a handler passes over only the failures it is meant
// to (a cancel, a full list, the system's file and start failures), and anything else goes on to
// the window's one critical message.
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "editing/file_lists.h"
#include "support/fixture.h"

namespace kw::test {
namespace {

// What a bug throws, each told apart by its text.
struct Fault {
    const char* name;
    std::function<void()> raise;
    std::string what;
};

const Fault kFaults[] = {
    {.name = "error 381",
     .raise = [] { throw VbError(errInvalidArrayIndex, "Invalid property array index"); },
     .what = "Invalid property array index"},
    {.name = "std::out_of_range",
     .raise = [] { throw std::out_of_range("index past the end"); },
     .what = "index past the end"},
    {.name = "std::bad_alloc", .raise = [] { throw std::bad_alloc(); }, .what = std::bad_alloc().what()},
};

// Success when the command let the fault out as it was raised.
::testing::AssertionResult letsOut(const std::string& what, const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        if (error.what() == what)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "another error came out: " << error.what();
    }
    return ::testing::AssertionFailure() << "the command passed over " << what;
}

// Services that raise a fault where the saves and start-up ask the system.
class FaultyServices : public ScriptedServices {
public:
    std::string Now() override
    {
        if (atNow)
            atNow->raise();
        return ScriptedServices::Now();
    }
    std::string ExecutablePath() override
    {
        if (atExecutablePath)
            atExecutablePath->raise();
        return ScriptedServices::ExecutablePath();
    }
    const Fault* atNow = nullptr;
    const Fault* atExecutablePath = nullptr;
};

// A command, and where the test's services raise the fault inside it.
struct Command {
    const char* name;
    void (*prepare)(FaultyServices& services, Form1& form, const Fault& fault);
    void (*run)(Form1& form);
};

// The fault comes from the command's file dialog.
void atFileDialog(FaultyServices& services, Form1&, const Fault& fault)
{
    services.onDialog = [&fault](const DialogShown&) { fault.raise(); };
}

// The fault comes from the project save, as it dates the file.
void atProjectSave(FaultyServices& services, Form1& form, const Fault& fault)
{
    form.exePath.Text = "\"/bin/true\"";
    services.atNow = &fault;
}

const Command kCommands[] = {
    {.name = "Add to the PWADs", .prepare = atFileDialog, .run = [](Form1& f) { f.Command5_Click(0); }},
    {.name = "Add to the patches", .prepare = atFileDialog, .run = [](Form1& f) { f.Command5_Click(1); }},
    {.name = "executable picker", .prepare = atFileDialog, .run = [](Form1& f) { f.Command1_Click(); }},
    {.name = "IWAD picker", .prepare = atFileDialog, .run = [](Form1& f) { f.Command10_Click(); }},
    {.name = "New, at its file dialog",
     .prepare =
         [](FaultyServices& services, Form1& form, const Fault& fault) {
             services.inputAnswers = {"Fresh"};
             atFileDialog(services, form, fault);
         },
     .run = [](Form1& f) { f.Command8_Click(); }},
    {.name = "Save to Batch, at its dialog",
     .prepare =
         [](FaultyServices& services, Form1& form, const Fault& fault) {
             form.exePath.Text = "\"/bin/true\"";
             atFileDialog(services, form, fault);
         },
     .run = [](Form1& f) { f.batch_click(); }},
    {.name = "Play, at the port's start",
     .prepare =
         [](FaultyServices& services, Form1& form, const Fault& fault) {
             form.exePath.Text = "\"/bin/true\"";
             services.shell = [&fault](const ProcessStart&) -> long {
                 fault.raise();
                 return 0;
             };
         },
     .run = [](Form1& f) { f.play_click(); }},
    {.name = "Play, at its project save", .prepare = atProjectSave, .run = [](Form1& f) { f.play_click(); }},
    {.name = "Save to Batch, at its project save", .prepare = atProjectSave, .run = [](Form1& f) { f.batch_click(); }},
    {.name = "the closing procedure, at its project save",
     .prepare = atProjectSave,
     .run = [](Form1& f) { f.SaveSettings(ProjectSave::Always); }},
    {.name = "start-up, as it loads the current project",
     .prepare =
         [](FaultyServices& services, Form1&, const Fault& fault) {
             writeBytes(services.programDirectory + "/launch.ini", crlf({" 0 ", " 1 ", "A", "a.cfg"}));
             services.atExecutablePath = &fault;
         },
     .run = [](Form1& f) { f.Form_Load(); }},
};

using ProgramFaults = FormTestWith<FaultyServices>;

// Catches a handler that swallows a bug as if it were a cancel, a file error or a file that does
// not read (Add and the pickers taking every VbError, Save to Batch every std::exception, a save
// naming a bug as a file it could not write): the user would see nothing, or the wrong thing.
TEST_F(ProgramFaults, EveryHandlerLetsABugOutToTheWindow)
{
    for (const Command& command : kCommands) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(command.name) + ", " + fault.name);
            freshRun();
            command.prepare(services, *form, fault);
            EXPECT_TRUE(letsOut(fault.what, [&] { command.run(*form); }));
            EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
        }
    }
}

// Catches New leaving its half-made project behind when a bug ends it: the lists are put back
// before the fault goes on.
TEST_F(ProgramFaults, NewPutsTheProjectListBackBeforeABugGoesOn)
{
    const std::vector<std::string> names = form->Combo1.items();
    const std::vector<std::string> files = form->Combo2.items();
    services.inputAnswers = {"Fresh"};
    services.fileAnswers = {dir->file("fresh.cfg")};
    services.onDialog = [](const DialogShown& shown) {
        if (shown.title == "Choose the ZDoom EXE or Batch")
            kFaults[0].raise();
    };

    EXPECT_TRUE(letsOut(kFaults[0].what, [this] { form->Command8_Click(); }));
    EXPECT_EQ(form->Combo1.items(), names);
    EXPECT_EQ(form->Combo2.items(), files);
}

// Catches a list index outside the two lists being taken for one of them (or reaching past the
// array) instead of failing as error 381 with every list unchanged.
TEST_F(ProgramFaults, AListIndexOutsideTheTwoListsIsError381)
{
    const std::function<void(Form1&, int16_t)> handlers[] = {
        [](Form1& f, int16_t i) { f.Command5_Click(i); },
        [](Form1& f, int16_t i) { f.Command4_Click(i); },
        [](Form1& f, int16_t i) { f.Command2_Click(i); },
        [](Form1& f, int16_t i) { f.Command3_Click(i); },
        [](Form1& f, int16_t i) { f.Command6_Click(i); },
        [](Form1& f, int16_t i) { f.wadlist_Click(i); },
        [](Form1& f, int16_t i) { dropFiles(f, i, {"/bin/true"}); },
    };
    for (const int16_t index : {int16_t {-1}, int16_t {2}}) {
        for (size_t h = 0; h < std::size(handlers); ++h) {
            SCOPED_TRACE("handler " + std::to_string(h) + ", index " + std::to_string(index));
            form->wadlist[0].AddItem("\"/w/a.wad\"");
            form->wadlist[0].setSelected(0, true);
            EXPECT_TRUE(letsOut("Invalid property array index", [&] { handlers[h](*form, index); }));
            EXPECT_EQ(texts(form->wadlist[0]), std::vector<std::string> {"\"/w/a.wad\""});
            EXPECT_EQ(form->wadlist[1].ListCount(), 0);
            EXPECT_TRUE(services.dialogs.empty());
            form->wadlist[0].Clear();
        }
    }
}

} // namespace
} // namespace kw::test
