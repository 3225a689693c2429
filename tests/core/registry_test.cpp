#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "storage/padded_number.h"
#include "storage/registry.h"
#include "storage/text_file.h"
#include "support/fixture.h"

namespace kw::test {
namespace {

// The built-in project is current and selected, so the next start loads it.
const std::string kFirstRunRegistry = crlf({" 0 ", " 1 ", "ZDoom/Ultimate Doom", "doom.cfg"});

std::vector<std::string> names(const ComboBox& combo)
{
    return combo.items();
}

using Registry = FormTest;

// Catches a first run that shows a message, leaves the built-in project unselected (the next start
// would show a blank window), writes a project file, a backup or a wrong launch.ini.
TEST_F(Registry, FirstRunKeepsTheBuiltInProjectAndWritesTheFortyOneBytes)
{
    form->Form_Load();
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(names(form->Combo1), std::vector<std::string> {"ZDoom/Ultimate Doom"});
    EXPECT_EQ(names(form->Combo2), std::vector<std::string> {"doom.cfg"});
    EXPECT_EQ(form->Combo1.ListIndex(), 0);
    EXPECT_EQ(form->CurrentProject, 0);
    EXPECT_FALSE(form->Loading);
    EXPECT_EQ(form->NewLine, "\r\n");
    EXPECT_EQ(form->Label2.Caption, "ZDoom/Ultimate Doom");
    EXPECT_TRUE(form->exePath.Text.empty() && form->IWAD.Text.empty() && form->Text1.Text.empty());
    EXPECT_EQ(form->wadlist[0].ListCount() + form->wadlist[1].ListCount(), 0);
    const std::string registry = readBytes(dir->file("launch.ini"));
    EXPECT_EQ(registry.size(), 41u);
    EXPECT_EQ(registry, kFirstRunRegistry);
    EXPECT_FALSE(fileExists(dir->file("doom.cfg")));
    EXPECT_FALSE(fileExists(dir->file("launch.ini.bak")));

    // Closing without choosing the project saves the window as doom.cfg, since CurrentProject is 0.
    std::filesystem::remove(dir->file("launch.ini"));
    form->Form_Unload();
    EXPECT_EQ(readBytes(dir->file("launch.ini")), kFirstRunRegistry);
    EXPECT_TRUE(fileExists(dir->file("doom.cfg")));
    EXPECT_TRUE(services.messages.empty());
}

// The controls a user can act on, by the window's names, and the menu bar's commands.
const std::vector<std::string> kCommandControls {
    "Combo1",     "Command8",   "Command9",   "Command11",  "Command1",    "Command10",  "wadlist_0",  "Command5_0",
    "Command4_0", "Command2_0", "Command3_0", "Command6_0", "wadlist_1",   "Command5_1", "Command4_1", "Command2_1",
    "Command3_1", "Command6_1", "Text1",      "play_click", "batch_click", "info_click", "exit_click"};

std::set<std::string> unusable(const Form1& form)
{
    std::set<std::string> found;
    for (const std::string& name : kCommandControls)
        if (!form.isUsable(name))
            found.insert(name);
    return found;
}

// Catches the first run's work hidden at the next start (a list that records no selection opens
// on a blank window, and what is set there again is never saved), and a second start that shows
// a message or rewrites anything.
TEST_F(Registry, TheFirstRunsWorkIsShownAtTheNextStart)
{
    TempDir games("kw games ");
    form->Form_Load();
    EXPECT_EQ(readBytes(dir->file("launch.ini")), kFirstRunRegistry);
    EXPECT_TRUE(unusable(*form).empty());
    services.fileAnswers = {games.file("port"), games.file("doom2.wad"), games.file("map one.wad")};
    form->Command1_Click();
    form->Command10_Click();
    form->Command5_Click(0);
    form->Form_Unload();
    EXPECT_EQ(readBytes(dir->file("launch.ini")), kFirstRunRegistry);
    const std::string saved = readBytes(dir->file("doom.cfg"));

    Form1& second = restart();
    second.Form_Load();
    EXPECT_EQ(second.Combo1.ListIndex(), 0);
    EXPECT_EQ(second.CurrentProject, 0);
    EXPECT_EQ(second.Label2.Caption, "ZDoom/Ultimate Doom");
    EXPECT_EQ(second.exePath.Text, "\"" + games.file("port") + "\"");
    EXPECT_EQ(second.IWAD.Text, "\"" + games.file("doom2.wad") + "\"");
    EXPECT_EQ(texts(second.wadlist[0]), std::vector<std::string> {"\"" + games.file("map one.wad") + "\""});
    EXPECT_TRUE(unusable(second).empty());
    EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
    EXPECT_EQ(readBytes(dir->file("launch.ini")), kFirstRunRegistry);
    EXPECT_EQ(readBytes(dir->file("doom.cfg")), saved);
    EXPECT_FALSE(fileExists(dir->file("launch.ini.bak")));
}

// Catches a window with no current project that takes an edit nothing will save (the next pick
// drops it), one that disables more than those commands (Play, Save to Batch, New, the project
// box), an empty heading, and a pick or a New that leaves them disabled; a doom.cfg from an earlier
// first run shows once its project is chosen.
TEST_F(Registry, WithNoProjectCurrentTheCommandsWhoseResultWouldBeDroppedAreDisabled)
{
    const std::set<std::string> dropped {"Command1",   "Command10",  "wadlist_0",  "Command5_0", "Command4_0",
                                         "Command2_0", "Command3_0", "Command6_0", "wadlist_1",  "Command5_1",
                                         "Command4_1", "Command2_1", "Command3_1", "Command6_1", "Text1",
                                         "Command9",   "Command11"};
    const std::string earlier = crlf({";Last modified 2026-01-01 09:00:00", "Version  2. 7. 0", "-fast",
                                      "\"/games/port\"", "\"/games/doom2.wad\"", "end", "\"/maps/a.wad\""});
    const std::string registry = crlf({"-1 ", " 1 ", "ZDoom/Ultimate Doom", "doom.cfg"});
    for (const bool byNew : {false, true}) {
        SCOPED_TRACE(byNew ? "New" : "a pick in the project box");
        freshRun();
        writeBytes(dir->file("launch.ini"), registry);
        writeBytes(dir->file("doom.cfg"), earlier);
        form->Form_Load();
        EXPECT_EQ(form->Label2.Caption, "Choose a project in the list, or make a New one.");
        EXPECT_EQ(unusable(*form), dropped);
        EXPECT_TRUE(form->exePath.Text.empty() && form->wadlist[0].entries().empty());
        EXPECT_EQ(readBytes(dir->file("launch.ini")), registry);

        if (byNew) {
            TempDir games("kw games ");
            services.inputAnswers = {"Second"};
            services.fileAnswers = {games.file("second.cfg"), games.file("port"), games.file("doom2.wad")};
            form->Command8_Click();
            EXPECT_EQ(form->Label2.Caption, "Second");
        } else {
            form->Combo1.setListIndex(0);
            EXPECT_EQ(form->Label2.Caption, "ZDoom/Ultimate Doom");
            EXPECT_EQ(form->Text1.Text, "-fast");
            EXPECT_EQ(form->exePath.Text, "\"/games/port\"");
            EXPECT_EQ(texts(form->wadlist[0]), std::vector<std::string> {"\"/maps/a.wad\""});
        }
        EXPECT_TRUE(unusable(*form).empty());
        EXPECT_EQ(readBytes(dir->file("doom.cfg")), earlier);
        EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
    }
}

// Catches Loading left raised by a fault that start-up does not handle (every later pick in the
// project box would then do nothing), or such a fault swallowed instead of reaching the window's
// one critical message.
TEST_F(Registry, AFaultOfTheProgramDuringStartUpStillLowersLoading)
{
    writeBytes(dir->file("launch.ini"), crlf({" 1 ", " 2 ", "A", "a.cfg", "B", "b.cfg"}));
    writeBytes(dir->file("a.cfg"), crlf({"Version  2. 7. 0", "-from a"}));
    form->Combo1.Click = [] { throw VbError(errInvalidArrayIndex, "Invalid property array index"); };
    try {
        form->Form_Load();
        ADD_FAILURE() << "the fault did not leave start-up";
    } catch (const VbError& error) {
        EXPECT_EQ(error.number(), errInvalidArrayIndex);
    }
    EXPECT_FALSE(form->Loading);

    form->Combo1.Click = [this] { form->Combo1_Click(); };
    form->Combo1.setListIndex(0);
    EXPECT_EQ(form->CurrentProject, 0);
    EXPECT_EQ(form->Text1.Text, "-from a");
    EXPECT_EQ(form->Label2.Caption, "A");
}

// Catches a copy of an unreadable launch.ini written over an earlier one (the user's first copy
// lost), or a temporary file left beside the copies.
TEST_F(Registry, TheCopyOfAnUnreadableListGoesToTheNextFreeName)
{
    writeBytes(dir->file("launch.ini"), "not a list\r\n");
    writeBytes(dir->file("launch.ini.bak"), "an earlier copy\r\n");
    form->Form_Load();
    EXPECT_TRUE(services.messages.empty()) << promptsOf(services.messages);
    EXPECT_EQ(readBytes(dir->file("launch.ini.bak")), "an earlier copy\r\n");
    EXPECT_EQ(readBytes(dir->file("launch.ini.bak.1")), "not a list\r\n");
    EXPECT_EQ(readBytes(dir->file("launch.ini")), kFirstRunRegistry);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}), 3);
    // The file written since is the program's own: later writes keep no copy of it.
    form->Form_Unload();
    EXPECT_FALSE(fileExists(dir->file("launch.ini.bak.2")));
}

// Catches a writer that records CurrentProject instead of the selection, or pads numbers wrongly.
TEST_F(Registry, TwoProjectsAreWrittenByteForByteAndReadBack)
{
    form->Loading = true;
    form->Combo1.Clear();
    form->Combo2.Clear();
    form->Combo1.AddItem("A");
    form->Combo2.AddItem("a.cfg");
    form->Combo1.AddItem("B");
    form->Combo2.AddItem("b.cfg");
    form->Combo1.setListIndex(1);
    form->CurrentProject = 0;
    form->Loading = false;
    form->SaveSettings(ProjectSave::Skip);
    const std::string written = readBytes(dir->file("launch.ini"));
    EXPECT_EQ(written.size(), 30u);
    EXPECT_EQ(written, " 1 \r\n 2 \r\nA\r\na.cfg\r\nB\r\nb.cfg\r\n");

    Form1& second = restart();
    second.Form_Load();
    EXPECT_EQ(names(second.Combo1), (std::vector<std::string> {"A", "B"}));
    EXPECT_EQ(names(second.Combo2), (std::vector<std::string> {"a.cfg", "b.cfg"}));
    EXPECT_EQ(second.Combo1.ListIndex(), 1);
    EXPECT_EQ(second.CurrentProject, 1);
    EXPECT_EQ(second.Label2.Caption, "B");
    EXPECT_TRUE(services.messages.empty());
}

struct FailureCase {
    const char* what;
    std::optional<std::string> file; // nullopt: no launch.ini at all
    std::vector<std::string> projects;
    int16_t currentProject; // the built-in project is also selected; another list has nothing selected
    std::string heading;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.what;
}

class RegistryFailure : public FormTest, public ::testing::WithParamInterface<FailureCase> {};

// Catches a failure path that shows a message, loads a project, selects a project of a list it
// could read in part (or leaves the built-in one unselected), leaves the window pointing at a
// project the user never chose, or rewrites the user's file without keeping it as launch.ini.bak
// (and a first start that makes a backup of nothing).
TEST_P(RegistryFailure, StartsQuietlyKeepsTheFileAndRewritesItFromWhatTheWindowHolds)
{
    const FailureCase& c = GetParam();
    if (c.file)
        writeBytes(dir->file("launch.ini"), *c.file);
    // A project file that must not be loaded on the failure path.
    writeBytes(dir->file("a.cfg"), crlf({"Version  2. 7. 0", "-loaded"}));
    form->Form_Load();
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(names(form->Combo1), c.projects);
    EXPECT_EQ(form->Combo1.ListCount(), form->Combo2.ListCount());
    EXPECT_EQ(form->Combo1.ListIndex(), c.currentProject);
    EXPECT_EQ(form->CurrentProject, c.currentProject);
    EXPECT_EQ(form->Label2.Caption, c.heading);
    EXPECT_TRUE(form->Text1.Text.empty());
    EXPECT_FALSE(form->Loading);
    std::string expected = crlf({paddedNumber(c.currentProject), " " + std::to_string(c.projects.size()) + " "});
    for (size_t i = 0; i < c.projects.size(); ++i)
        expected += crlf({c.projects[i], form->Combo2.List(static_cast<int>(i))});
    EXPECT_EQ(readBytes(dir->file("launch.ini")), expected);
    EXPECT_EQ(fileExists(dir->file("launch.ini.bak")), c.file.has_value());
    if (c.file) {
        EXPECT_EQ(readBytes(dir->file("launch.ini.bak")), *c.file);
    }
    EXPECT_FALSE(fileExists(dir->file("launch.ini.bak.1")));
}

const std::vector<std::string> kBuiltIn {"ZDoom/Ultimate Doom"};

INSTANTIATE_TEST_SUITE_P(EveryFailingStep, RegistryFailure,
                         ::testing::Values(FailureCase {.what = "missing file",
                                                        .file = std::nullopt,
                                                        .projects = kBuiltIn,
                                                        .currentProject = 0,
                                                        .heading = "ZDoom/Ultimate Doom"},
                                           FailureCase {.what = "empty file",
                                                        .file = "",
                                                        .projects = kBuiltIn,
                                                        .currentProject = 0,
                                                        .heading = "ZDoom/Ultimate Doom"},
                                           FailureCase {.what = "first number not a number",
                                                        .file = "abc\r\n 1 \r\n",
                                                        .projects = kBuiltIn,
                                                        .currentProject = 0,
                                                        .heading = "ZDoom/Ultimate Doom"},
                                           FailureCase {.what = "second number missing",
                                                        .file = " 0 \r\n",
                                                        .projects = kBuiltIn,
                                                        .currentProject = 0,
                                                        .heading = "ZDoom/Ultimate Doom"},
                                           FailureCase {.what = "second number out of range",
                                                        .file = " 0 \r\n 40000 \r\n",
                                                        .projects = kBuiltIn,
                                                        .currentProject = 0,
                                                        .heading = "ZDoom/Ultimate Doom"},
                                           FailureCase {.what = "ends inside the second pair",
                                                        .file = " 0 \r\n 3 \r\nA\r\na.cfg\r\nB\r\n",
                                                        .projects = {"A"},
                                                        .currentProject = -1,
                                                        .heading = kChooseProjectHeading},
                                           FailureCase {.what = "index equal to N",
                                                        .file = " 2 \r\n 2 \r\nA\r\na.cfg\r\nB\r\nb.cfg\r\n",
                                                        .projects = {"A", "B"},
                                                        .currentProject = -1,
                                                        .heading = kChooseProjectHeading},
                                           FailureCase {.what = "index below -1",
                                                        .file = "-2 \r\n 1 \r\nA\r\na.cfg\r\n",
                                                        .projects = {"A"},
                                                        .currentProject = -1,
                                                        .heading = kChooseProjectHeading},
                                           FailureCase {.what = "binary garbage",
                                                        .file = std::string("\x00\xff\x13\r\x01", 5),
                                                        .projects = kBuiltIn,
                                                        .currentProject = 0,
                                                        .heading = "ZDoom/Ultimate Doom"}),
                         [](const auto& info) { return caseName(info.param.what); });

// Catches a reader that trims names or splits at commas, or a writer that quotes them.
TEST(ProjectListText, AwkwardNamesReadBackUnchanged)
{
    const std::vector<std::string> projectNames {" spaces at both ends ", "comma, separated", "\"quoted\"", "",
                                                 "tab\there"};
    std::string file = crlf({" 2 ", " " + std::to_string(projectNames.size()) + " "});
    for (size_t i = 0; i < projectNames.size(); ++i)
        file += crlf({projectNames[i], " file " + std::to_string(i) + ".cfg "});
    const ProjectList read = parseProjectList(file);
    ASSERT_TRUE(read.complete);
    EXPECT_EQ(read.names, projectNames);
    EXPECT_EQ(read.files[0], " file 0.cfg ");
    ASSERT_EQ(read.selected, 2);
    EXPECT_EQ(read.names[2], "\"quoted\"");
    EXPECT_EQ(projectListText(*read.selected, read.names, read.files), file);
}

// Catches a reader that needs the spaces, or a writer that keeps what follows the last pair.
TEST(ProjectListText, NumbersWithOrWithoutSpacesAndLinesAfterTheLastPair)
{
    const ProjectList read = parseProjectList("0\r\n1\r\nA\r\na.cfg\r\nleft over\r\nlines\r\n");
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.selected, 0);
    EXPECT_EQ(read.names, std::vector<std::string> {"A"});
    EXPECT_EQ(projectListText(*read.selected, read.names, read.files), crlf({" 0 ", " 1 ", "A", "a.cfg"}));
}

struct ListReadCase {
    const char* what;
    std::string file;
    std::optional<int16_t> selected = std::nullopt;
    bool counted = false;
    std::vector<std::string> names = {}, files = {};
    bool complete = false;
};

void PrintTo(const ListReadCase& c, std::ostream* os)
{
    *os << c.what;
}

class ProjectListRead : public ::testing::TestWithParam<ListReadCase> {};

// Catches a reader that loses track of the step that failed: start-up keeps the built-in project
// unless the count was read, and keeps the complete pairs read before a file ended early.
TEST_P(ProjectListRead, ReadsAsFarAsTheFileGoes)
{
    const ListReadCase& c = GetParam();
    const ProjectList read = parseProjectList(c.file);
    EXPECT_EQ(read.selected, c.selected);
    EXPECT_EQ(read.counted, c.counted);
    EXPECT_EQ(read.names, c.names);
    EXPECT_EQ(read.files, c.files);
    EXPECT_EQ(read.complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectListRead,
    ::testing::Values(ListReadCase {.what = "empty", .file = ""},
                      ListReadCase {.what = "first number not a number", .file = "abc\r\n 1 \r\n"},
                      ListReadCase {.what = "first number out of range", .file = "32768\r\n 1 \r\n"},
                      ListReadCase {.what = "second number missing", .file = " 0 \r\n", .selected = 0},
                      ListReadCase {.what = "second number out of range", .file = " 0 \r\n 40000 \r\n", .selected = 0},
                      ListReadCase {.what = "ends inside the second pair",
                                    .file = " 0 \r\n 3 \r\nA\r\na.cfg\r\nB\r\n",
                                    .selected = 0,
                                    .counted = true,
                                    .names = {"A"},
                                    .files = {"a.cfg"}},
                      ListReadCase {.what = "index out of range is the reader's to keep",
                                    .file = " 5 \r\n 1 \r\nA\r\na.cfg\r\n",
                                    .selected = 5,
                                    .counted = true,
                                    .names = {"A"},
                                    .files = {"a.cfg"},
                                    .complete = true},
                      ListReadCase {.what = "negative count reads no pairs",
                                    .file = "-1 \r\n-3 \r\nA\r\n",
                                    .selected = -1,
                                    .counted = true,
                                    .complete = true},
                      ListReadCase {.what = "LF and CR line ends",
                                    .file = " 1 \n 2 \rA\na.cfg\rB\r\nb.cfg",
                                    .selected = 1,
                                    .counted = true,
                                    .names = {"A", "B"},
                                    .files = {"a.cfg", "b.cfg"},
                                    .complete = true}),
    [](const auto& info) { return caseName(info.param.what); });

// Catches a -1 registry that selects something or fails, and an empty registry that fails.
TEST_F(Registry, NothingSelectedAndNoProjectsAreValid)
{
    writeBytes(dir->file("launch.ini"), crlf({"-1 ", " 1 ", "A", "a.cfg"}));
    writeBytes(dir->file("a.cfg"), crlf({"Version  2. 7. 0", "-loaded"}));
    form->Form_Load();
    EXPECT_EQ(form->CurrentProject, -1);
    EXPECT_EQ(form->Label2.Caption, kChooseProjectHeading);
    EXPECT_TRUE(form->Text1.Text.empty());
    EXPECT_TRUE(services.messages.empty());

    writeBytes(dir->file("launch.ini"), crlf({"-1 ", " 0 "}));
    Form1& empty = restart();
    empty.Form_Load();
    EXPECT_EQ(empty.Combo1.ListCount(), 0);
    EXPECT_EQ(empty.Combo2.ListCount(), 0);
    EXPECT_EQ(readBytes(dir->file("launch.ini")), crlf({"-1 ", " 0 "}));
}

// Catches a current project without a file name (a hand-edited launch.ini) whose settings are lost
// without a word, and a registry with nothing selected that is no longer silent.
TEST_F(Registry, ACurrentProjectWithoutAFileNameIsToldAtStartUpAndAtClosing)
{
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "current project" : "nothing selected");
        const std::string registry = crlf({current ? " 0 " : "-1 ", " 1 ", "Nameless", ""});
        writeBytes(dir->file("launch.ini"), registry);
        services.messages.clear();
        Form1& window = restart();
        window.Form_Load();
        ASSERT_EQ(services.messages.size(), current ? 1u : 0u);
        if (current) {
            EXPECT_EQ(services.messages[0].prompt, "I had a problem loading the config file you specified.");
            EXPECT_EQ(services.messages[0].style, vbCritical);
        }

        services.messages.clear();
        window.Text1.Text = "-unsaved";
        window.Form_Unload();
        ASSERT_EQ(services.messages.size(), current ? 1u : 0u);
        if (current) {
            EXPECT_EQ(services.messages[0].style, vbCritical);
            EXPECT_EQ(services.messages[0].prompt.rfind("I couldn't save " + dir->path() + "/\r", 0), 0u)
                << services.messages[0].prompt;
        }
        EXPECT_EQ(readBytes(dir->file("launch.ini")), registry);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}), 1); // launch.ini alone
    }
}

// Catches a project without a file name that can never be left: its save can never succeed, so a
// switch that stayed on it until the save worked would keep the user there for good.
TEST_F(Registry, AProjectWithoutAFileNameCanBeLeftAndDeleted)
{
    const std::string registry = crlf({" 0 ", " 2 ", "Nameless", "", "Other", "other.cfg"});
    writeBytes(dir->file("launch.ini"), registry);
    form->Form_Load();
    services.messages.clear();

    form->Combo1.setListIndex(1);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(
        services.messages[0].prompt.rfind("I couldn't save " + dir->path() + "/\rThe project has no file name.\r", 0),
        0u)
        << services.messages[0].prompt;
    EXPECT_EQ(form->CurrentProject, 1);
    EXPECT_EQ(form->Label2.Caption, "Other");

    form->Combo1.setListIndex(0);
    services.messages.clear();
    form->Command11_Click();
    EXPECT_EQ(form->Combo2.items(), std::vector<std::string> {"other.cfg"});
}

// Catches a CR LF split into two lines, an LF CR taken for one line end, or a project name pasted
// with a line break written as two lines (every later project would move up one at the next start).
TEST_F(Registry, LineEndsOfEveryKindAndNamesWithLineBreaksKeepTheListInPlace)
{
    writeBytes(dir->file("launch.ini"), " 0 \r 2 \r\nA\na.cfg\n\rb.cfg");
    form->Form_Load();
    EXPECT_EQ(form->Combo1.items(), (std::vector<std::string> {"A", ""}));
    EXPECT_EQ(form->Combo2.items(), (std::vector<std::string> {"a.cfg", "b.cfg"}));
    EXPECT_EQ(form->CurrentProject, 0);

    form->Combo1.setList(0, "pasted\r\nwith\nbreaks\r");
    form->SaveSettings(ProjectSave::Skip);
    EXPECT_EQ(readBytes(dir->file("launch.ini")), crlf({" 0 ", " 2 ", "pasted with breaks ", "a.cfg", "", "b.cfg"}));
}

struct NumberCase {
    const char* text;
    std::optional<int16_t> value;
};

// Catches signs, spaces and the 16-bit limits read wrongly.
TEST(PaddedNumber, ReadsWhatTheWriterWritesAndRejectsTheRest)
{
    const NumberCase cases[] = {{" 0 ", 0}, {"0", 0},           {"   12", 12},      {"12   ", 12},       {"-1 ", -1},
                                {"-0", 0},  {" 32767 ", 32767}, {"-32768", -32768}, {" 32768 ", {}},     {"-32769", {}},
                                {"", {}},   {"   ", {}},        {"- 1", {}},        {"+1", {}},          {"1 2", {}},
                                {"1,", {}}, {"\"1\"", {}},      {"0x10", {}},       {"99999999999", {}}, {"-", {}}};
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsePaddedNumber(c.text), c.value);
    }
    EXPECT_EQ(paddedNumber(0), " 0 ");
    EXPECT_EQ(paddedNumber(12), " 12 ");
    EXPECT_EQ(paddedNumber(-1), "-1 ");
    EXPECT_EQ(paddedNumber(32767), " 32767 ");
    EXPECT_EQ(paddedNumber(-32768), "-32768 ");
}

// Catches a registry-only save that also saves the project or deletes the response file, and a
// closing that leaves "Whatever.rsp" behind whatever its letter case.
TEST_F(Registry, OnlyTheFullClosingSavesTheProjectAndDeletesTheResponseFile)
{
    form->Form_Load();
    form->workingDirectory = dir->path();
    writeBytes(dir->file("WHATEVER.rsp"), "-iwad x\r\n");
    form->SaveSettings(ProjectSave::Skip);
    EXPECT_FALSE(fileExists(dir->file("doom.cfg")));
    EXPECT_TRUE(fileExists(dir->file("WHATEVER.rsp")));

    form->SaveSettings(ProjectSave::Always);
    EXPECT_TRUE(fileExists(dir->file("doom.cfg")));
    EXPECT_FALSE(fileExists(dir->file("WHATEVER.rsp")));
    // Nothing left to delete is no failure.
    form->SaveSettings(ProjectSave::Always);
    EXPECT_TRUE(services.messages.empty());
}

// Catches a response file deleted from the program directory instead of the working directory.
TEST_F(Registry, TheResponseFileIsDeletedFromTheWorkingDirectory)
{
    form->Form_Load();
    TempDir elsewhere;
    form->workingDirectory = elsewhere.path();
    writeBytes(dir->file("whatever.rsp"), "kept\r\n");
    writeBytes(elsewhere.file("Whatever.rsp"), "deleted\r\n");
    form->SaveSettings(ProjectSave::Always);
    EXPECT_TRUE(fileExists(dir->file("whatever.rsp")));
    EXPECT_FALSE(fileExists(elsewhere.file("Whatever.rsp")));
}

// Catches the selection event raised by start-up saving or loading anything while Loading is set.
TEST_F(Registry, TheNestedSelectionEventDoesNothingDuringStartUp)
{
    const std::string registry = crlf({" 1 ", " 2 ", "A", "a.cfg", "B", "b.cfg"});
    const std::string project = crlf({"Version  2. 7. 0", "-fast"});
    writeBytes(dir->file("launch.ini"), registry);
    writeBytes(dir->file("b.cfg"), project);
    form->Label2.Caption = "must not become a project name";
    form->Form_Load();
    EXPECT_EQ(readBytes(dir->file("launch.ini")), registry);
    EXPECT_EQ(readBytes(dir->file("b.cfg")), project);
    EXPECT_FALSE(fileExists(dir->file("a.cfg")));
    EXPECT_EQ(names(form->Combo1), (std::vector<std::string> {"A", "B"}));
    EXPECT_EQ(form->Text1.Text, "-fast");
    EXPECT_EQ(form->Label2.Caption, "B");
}

// Catches the failure path saving the window's empty project over a real doom.cfg unkept, and a
// second failure-path run (launch.ini lost again) writing its copy over the first one, so that the
// real settings exist nowhere.
TEST_F(Registry, TheFailurePathKeepsAnExistingDoomCfgAndNeverWritesOverAnEarlierCopy)
{
    const std::string real =
        crlf({";mine", "Version  2. 7. 0", "-warp 3 1", "\"/games/port\"", "\"/games/doom.wad\"", "end"});
    const std::vector<std::pair<const char*, std::optional<std::string>>> failures = {
        {"no launch.ini", std::nullopt},
        {"an empty launch.ini", std::string()},
        {"a launch.ini that ends after its first number", std::string(" 0 \r\n")},
    };
    for (const auto& [what, registry] : failures) {
        SCOPED_TRACE(what);
        freshRun();
        writeBytes(dir->file("doom.cfg"), real);
        if (registry)
            writeBytes(dir->file("launch.ini"), *registry);
        form->Form_Load();
        ASSERT_EQ(form->CurrentProject, 0);
        form->Form_Unload();
        EXPECT_EQ(readBytes(dir->file("doom.cfg.bak")), real);
        const std::string firstSave = readBytes(dir->file("doom.cfg"));
        EXPECT_NE(firstSave, real);

        std::filesystem::remove(dir->file("launch.ini"));
        Form1& second = restart();
        second.Form_Load();
        second.Form_Unload();
        EXPECT_EQ(readBytes(dir->file("doom.cfg.bak")), real);
        EXPECT_EQ(readBytes(dir->file("doom.cfg.bak.1")), firstSave);
        EXPECT_TRUE(services.messages.empty());
    }
}

// Catches leftovers of killed saves kept for ever, and anything else removed with them: only the
// replace's own marked temporary names of the program's settings files go, never a hidden file of
// the user's that looks like one (".launch.ini.backup", ".p1.cfg.before").
TEST_F(Registry, LeftoverTemporaryFilesOfTheSettingsFilesAreRemoved)
{
    writeBytes(dir->file("launch.ini"), crlf({" 0 ", " 3 ", "A", "a.cfg", "B", "my maps.cfg", "P", "p1.cfg"}));
    form->Form_Load();
    TempDir elsewhere;
    writeBytes(elsewhere.file("target"), "not ours");
    const std::vector<std::string> removed = {".launch.ini.kw-Ab12Cd",  ".a.cfg.kw-XXXXXX",
                                              ".my maps.cfg.kw-0z9Y8x", ".whatever.rsp.kw-aaaaaa",
                                              ".a.cfg.bak.kw-Ab12Cd",   ".launch.ini.bak.12.kw-Ab12Cd"};
    const std::vector<std::string> kept = {".launch.ini.backup",     ".p1.cfg.before",      ".launch.ini.Ab12Cd",
                                           ".notes.txt.kw-Ab12Cd",   ".a.cfg.kw-Ab12C",     ".a.cfg.kw-Ab12Cd~",
                                           "a.cfg.kw-Ab12Cd",        ".a.cfg.kw-Ab-2Cd",    ".a.cfg.kw_Ab12Cd",
                                           ".a.cfgkw-Ab12Cd",        ".b.cfg.kw-Ab12Cd",    ".launch.ini",
                                           ".a.cfg.bak.Ab12Cd",      ".kw-Ab12Cd",          ".a.cfg.bakup.kw-Ab12Cd",
                                           ".a.cfg.bak.x.kw-Ab12Cd", ".b.cfg.bak.kw-Ab12Cd"};
    for (const auto& name : removed)
        writeBytes(dir->file(name), "half a save");
    for (const auto& name : kept)
        writeBytes(dir->file(name), "someone else's");
    std::filesystem::create_directory(dir->file(".a.cfg.kw-Dir123"));
    std::filesystem::create_symlink(elsewhere.file("target"), dir->file(".a.cfg.kw-Lnk123"));

    form->removeLeftoverTemporaryFiles();

    for (const auto& name : removed)
        EXPECT_FALSE(fileExists(dir->file(name))) << name;
    for (const auto& name : kept)
        EXPECT_EQ(readBytes(dir->file(name)), "someone else's") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir->file(".a.cfg.kw-Dir123")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir->file(".a.cfg.kw-Lnk123")));
    EXPECT_EQ(readBytes(elsewhere.file("target")), "not ours");
}

// Catches a replace or a kept copy whose temporary file the start-up clean-up does not take for its
// own: a save killed halfway (here by the file size limit, as by a kill -9) would leave it beside the
// file for ever.
TEST_F(Registry, WhatASaveKilledHalfwayLeavesIsWhatTheCleanUpRemoves)
{
    writeBytes(dir->file("launch.ini"), crlf({" 0 ", " 1 ", "A", "a.cfg"}));
    form->Form_Load();
    const std::string big(size_t {1} << 20, 'x');
    const std::pair<const char*, std::function<void()>> saves[] = {
        {".a.cfg.kw-", [&] { replaceFile(dir->file("a.cfg"), big); }},
        {".a.cfg.bak.kw-", [&] { keepBackup(dir->file("a.cfg")); }},
    };
    for (const auto& [start, save] : saves) {
        SCOPED_TRACE(start);
        writeBytes(dir->file("a.cfg"), big);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit size {4096, 4096};
            const rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::signal(SIGXFSZ, SIG_DFL);
            if (::setrlimit(RLIMIT_FSIZE, &size) == 0)
                save();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save was not stopped halfway";
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir->path())) {
            if (entry.path().filename().string().front() == '.')
                left.push_back(entry.path().filename().string());
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].substr(0, std::string(start).size()), start);
        EXPECT_EQ(readBytes(dir->file(left[0])).size(), 4096u);

        form->removeLeftoverTemporaryFiles();
        EXPECT_FALSE(fileExists(dir->file(left[0])));
        EXPECT_EQ(readBytes(dir->file("a.cfg")), big);
    }
}

} // namespace
} // namespace kw::test

namespace kw::test {
namespace {

// What a start-up left in the window and on disk, for comparing two start-ups.
struct StartUpState {
    std::vector<std::string> names, files, pwads, patches, prompts;
    int listIndex = 0, currentProject = 0;
    std::string heading, parameters, executable, iwad;
    std::vector<std::pair<std::string, std::string>> disk; // each file's name and bytes
    bool operator==(const StartUpState&) const = default;
};

StartUpState stateAfterStartUp(const Form1& form, const ScriptedServices& services, const TempDir& dir)
{
    StartUpState state {.names = form.Combo1.items(),
                        .files = form.Combo2.items(),
                        .pwads = {},
                        .patches = {},
                        .prompts = {},
                        .listIndex = form.Combo1.ListIndex(),
                        .currentProject = form.CurrentProject,
                        .heading = form.Label2.Caption,
                        .parameters = form.Text1.Text,
                        .executable = form.exePath.Text,
                        .iwad = form.IWAD.Text,
                        .disk = {}};
    for (int i = 0; i < form.wadlist[0].ListCount(); ++i)
        state.pwads.emplace_back(form.wadlist[0].List(i));
    for (int i = 0; i < form.wadlist[1].ListCount(); ++i)
        state.patches.emplace_back(form.wadlist[1].List(i));
    for (const auto& message : services.messages)
        state.prompts.push_back(message.prompt);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.is_regular_file())
            state.disk.emplace_back(entry.path().filename().string(), readBytes(entry.path().string()));
    std::sort(state.disk.begin(), state.disk.end());
    return state;
}

struct ReadAheadCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // written into the program directory first
};

// Catches start-up ending otherwise when its files were read ahead than when it reads them itself:
// an error met ahead lost or thrown at another step, the project of another list served, a file that
// is no project read as one. Each case starts twice from the same files, once with the read-ahead.
TEST_F(Registry, AStartUpFromFilesReadAheadEndsAsOneThatReadsThem)
{
    const std::string project = crlf({";comment", "Version  2. 7. 0", "-fast", "\"/usr/games/port\"",
                                      "\"/iwads/doom2.wad\"", "\"/p/a.deh\"", "end", "\"/m/a.wad\"", "\"/m/b.wad\""});
    const ReadAheadCase cases[] = {
        {"no launch.ini", {}},
        {"a project that loads",
         {{"launch.ini", crlf({" 1 ", " 2 ", "A", "a.cfg", "B", "b.cfg"})}, {"b.cfg", project}}},
        {"the selected project's file missing", {{"launch.ini", crlf({" 0 ", " 1 ", "A", "a.cfg"})}}},
        {"the selected project's file a folder", {{"launch.ini", crlf({" 0 ", " 1 ", "A", "sub"})}, {"sub/x", "x"}}},
        {"the list selecting one of the program's own files",
         {{"launch.ini", crlf({" 0 ", " 1 ", "A", "launch.ini"})}}},
        {"the list ending before its last project",
         {{"launch.ini", crlf({" 0 ", " 2 ", "A", "a.cfg"})}, {"a.cfg", project}}},
        {"a project of another version",
         {{"launch.ini", crlf({" 0 ", " 1 ", "A", "a.cfg"})}, {"a.cfg", crlf({"Version  1. 0. 0", "x"})}}},
        {"the list selecting past its end", {{"launch.ini", crlf({" 3 ", " 1 ", "A", "a.cfg"})}, {"a.cfg", project}}},
        {"a list that is no list, beside an earlier copy", {{"launch.ini", "x\r\n"}, {"launch.ini.bak", "earlier"}}},
    };
    for (const ReadAheadCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartUpState states[2];
        for (const bool ahead : {false, true}) {
            freshRun();
            for (const auto& [name, bytes] : c.files) {
                std::filesystem::create_directories(std::filesystem::path(dir->file(name)).parent_path());
                writeBytes(dir->file(name), bytes);
            }
            if (ahead)
                form->Form_Load(readStartupAhead(services));
            else
                form->Form_Load();
            states[ahead ? 1 : 0] = stateAfterStartUp(*form, services, *dir);
        }
        EXPECT_TRUE(states[0] == states[1]) << "prompts without: " << ::testing::PrintToString(states[0].prompts)
                                            << "\nwith: " << ::testing::PrintToString(states[1].prompts);
    }
}

} // namespace
} // namespace kw::test
