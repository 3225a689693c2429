/*
 * Checks project files in both directions: the window's fields and lists become CR LF text, and
 * such text becomes fields and lists again. In that text the order of the lines that are not
 * comments gives them their meaning: version, parameters, executable, IWAD, patches up to an end
 * line, then PWADs. The form tests drive SaveProject and LoadProject, or the start and end of the
 * window, and compare raw bytes, field texts and the messages recorded in services.messages. The
 * other tests call parseProjectFile, projectFileText and readFile directly and need no window.
 */
#include <algorithm>
#include <filesystem>

#include "storage/project_file.h"
#include "storage/text_file.h"
#include "support/fixture.h"

namespace kw::test {
namespace {

// The six lines that open a saved project, up to the caption of the parameters. Saved files are
// compared byte for byte, so this time must be the one the form writes under test.
const std::vector<std::string> kHeader = projectHeader("2026-12-22 10:00:00");

// Starts each test with one current project whose file is not on disk yet, so a test decides
// itself whether doom.cfg is saved by the form, written by hand or left missing.
class ProjectFile : public FormTest {
protected:
    // The base has to run first, because the form is used right after it. Messages are emptied
    // last, so that a test counts only those it causes itself.
    void SetUp() override
    {
        FormTest::SetUp();
        form->Form_Load(); // first run: the built-in project, doom.cfg, is current
        services.messages.clear();
    }
    // Names the file of the built-in project only. A test that changes the entry in Combo2 makes
    // the form use another path than this one.
    std::string path() const { return dir->file("doom.cfg"); }
};

// Catches any byte of the fixed lines, the order of the sections or the line ends written wrongly.
TEST_F(ProjectFile, TheEighteenLineExampleIsWrittenByteForByteAndReadBack)
{
    form->Text1.Text = "-warp 1 1";
    form->exePath.Text = "\"/doom/port\"";
    form->IWAD.Text = "\"/doom/doom2.wad\"";
    // wadlist[1] holds the patches and wadlist[0] the PWADs, while the file has the patches first.
    // Filling both with different texts shows a swap of the two lists.
    form->wadlist[1].AddItem("\"/maps/c.deh\"");
    form->wadlist[0].AddItem("\"/maps/a.wad\"");
    form->wadlist[0].AddItem("\"/maps/b.wad\"");
    // Selects b.wad, the second entry, to show that a selection leaves no trace in the file: both
    // PWADs are written alike, and none is selected after the load.
    form->wadlist[0].setSelected(1, true);
    form->SaveProject();

    std::vector<std::string> expected = kHeader;
    for (const char* line :
         {"-warp 1 1", ";Doom executable", "\"/doom/port\"", ";Current IWAD", "\"/doom/doom2.wad\"",
          ";The DeHackEd/BEX Patches (followed by a null character on a seperate line)", "\"/maps/c.deh\"", "end",
          ";Other PWads", ";This list can be as long as one wants.", "\"/maps/a.wad\"", "\"/maps/b.wad\""})
        expected.push_back(line);
    const std::string written = readBytes(path());
    // Six header lines and the twelve above make 18. Counting the line feeds also proves that the
    // last line has its line end.
    ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 18);
    EXPECT_EQ(written, crlf(expected));

    // A fresh window whose current project is the built-in one, doom.cfg.
    Form1& second = restart();
    second.LoadProject();
    EXPECT_EQ(second.Text1.Text, "-warp 1 1");
    EXPECT_EQ(second.exePath.Text, "\"/doom/port\"");
    EXPECT_EQ(second.IWAD.Text, "\"/doom/doom2.wad\"");
    EXPECT_EQ(texts(second.wadlist[1]), std::vector<std::string> {"\"/maps/c.deh\""});
    EXPECT_EQ(texts(second.wadlist[0]), (std::vector<std::string> {"\"/maps/a.wad\"", "\"/maps/b.wad\""}));
    EXPECT_EQ(second.wadlist[0].SelCount(), 0);
    EXPECT_TRUE(services.messages.empty());
}

// Catches empty values shifting the later sections, and a missing "end" or trailing junk when a list is empty.
TEST_F(ProjectFile, EmptyValuesAndEmptyListsKeepTheirPlaces)
{
    // Nothing has been filled in, so the three single values become three empty lines. They must
    // be written all the same, because the reader finds a value by its position. An empty list
    // writes no line, but "end" stays to separate the patches from the PWADs.
    form->SaveProject();
    std::vector<std::string> expected = kHeader;
    for (const char* line : {"", ";Doom executable", "", ";Current IWAD", "",
                             ";The DeHackEd/BEX Patches (followed by a null character on a seperate line)", "end",
                             ";Other PWads", ";This list can be as long as one wants."})
        expected.push_back(line);
    EXPECT_EQ(readBytes(path()), crlf(expected));

    // Old values make the load prove itself: an empty line in the file is a value and must replace
    // the old text, which is different from a line that is not there.
    form->exePath.Text = "stale";
    form->IWAD.Text = "stale";
    form->wadlist[0].AddItem("stale");
    form->LoadProject();
    EXPECT_EQ(form->exePath.Text, "");
    EXPECT_EQ(form->IWAD.Text, "");
    EXPECT_EQ(form->wadlist[0].ListCount(), 0);
}

// One file text with what the parser must make of it. Fields left out of an initializer keep their
// defaults, so a case names a fault only when it expects one.
struct SectionCase {
    // Also becomes the test's name through caseName, so it has to stay distinct within the suite:
    // GoogleTest does not accept two tests of one name.
    const char* what;
    std::vector<std::string> file;
    // Not optional, unlike the next two: a missing parameters line and an empty one both read as
    // an empty string.
    std::string parameters;
    std::optional<std::string> executable, iwad; // nullopt: the file has no line for it
    std::vector<std::string> patches, pwads;
    ProjectFault fault = ProjectFault::None;
};

// GoogleTest finds this by argument-dependent lookup and prints the short description in a
// failure, not the raw bytes of the struct. It must therefore stay in the namespace of
// SectionCase.
void PrintTo(const SectionCase& c, std::ostream* os)
{
    *os << c.what;
}

ListBox::Entries entries(const std::vector<std::string>& texts)
{
    ListBox::Entries out;
    for (const auto& text : texts)
        out.push_back({text, false});
    return out;
}

// Builds a std::string from each entry's text and drops the rest of the entry, so that a list can
// be compared with plain expected strings in order.
std::vector<std::string> entryTexts(const ListBox::Entries& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.emplace_back(e.text);
    return out;
}

// Needs no form or directory, since the parser works on a string alone. What the window does with
// such a result is tested with LoadProject further down.
class ProjectSections : public ::testing::TestWithParam<SectionCase> {};

// Catches the section counter miscounting comments, empty lines, the end marker or a version mismatch.
TEST_P(ProjectSections, ReadAsTheSectionCounterSays)
{
    const SectionCase& c = GetParam();
    // crlf ends every line, the last one too. An empty vector therefore gives an empty string and
    // not a single empty line, which would be taken for a wrong version.
    const ProjectSettings read = parseProjectFile(crlf(c.file));
    EXPECT_EQ(read.parameters, c.parameters);
    // Compares optional with optional, so an executable line that is empty ("") and one that is
    // missing (nullopt) are different results. LoadProject depends on this to know which fields to
    // keep.
    EXPECT_EQ(read.executable, c.executable);
    EXPECT_EQ(read.iwad, c.iwad);
    EXPECT_EQ(entryTexts(read.patches), c.patches);
    EXPECT_EQ(entryTexts(read.pwads), c.pwads);
    EXPECT_EQ(read.fault, c.fault);
}

using V = std::vector<std::string>;
// The version line must match as a whole, including the two blanks after the word and the case of
// the V. One blank fewer or one more at the end already counts as another version.
const std::string kVersion = "Version  2. 7. 0";

// Some rules are easy to miss. An empty line counts as the version, a value or a patch, but is
// skipped among the PWADs: "", "p1", "" before "end" are three patches, while "", "w1", "" after
// it are one PWAD. A line that merely starts with lower-case "end" closes the patches, so
// "endless" does and "END" does not. The comment ";Other PWads" closes nothing, so without an end
// line w1 and w2 become patches. A file with no line but comments, or none at all, is no fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectSections,
    ::testing::Values(SectionCase {.what = "comments everywhere",
                                   .file = {";x", kVersion, ";x", "-p", ";x", "exe", ";x", "iwad", "p1", ";between",
                                            "p2", "end", ";x", "w1", ";between", "w2", ";x"},
                                   .parameters = "-p",
                                   .executable = "exe",
                                   .iwad = "iwad",
                                   .patches = V {"p1", "p2"},
                                   .pwads = V {"w1", "w2"}},
                      SectionCase {.what = "end prefix ends the patches",
                                   .file = {kVersion, "-p", "exe", "iwad", "p1", "endless", "w1"},
                                   .parameters = "-p",
                                   .executable = "exe",
                                   .iwad = "iwad",
                                   .patches = V {"p1"},
                                   .pwads = V {"w1"}},
                      SectionCase {.what = "capital E is a patch",
                                   .file = {kVersion, "-p", "exe", "iwad", "End", "END", "end", "w1"},
                                   .parameters = "-p",
                                   .executable = "exe",
                                   .iwad = "iwad",
                                   .patches = V {"End", "END"},
                                   .pwads = V {"w1"}},
                      SectionCase {.what = "empty lines in each section",
                                   .file = {kVersion, "", "", "", "", "p1", "", "end", "", "w1", ""},
                                   .parameters = "",
                                   .executable = "",
                                   .iwad = "",
                                   .patches = V {"", "p1", ""},
                                   .pwads = V {"w1"}},
                      SectionCase {.what = "no end marker",
                                   .file = {kVersion, "-p", "exe", "iwad", "p1", ";Other PWads", "w1", "w2"},
                                   .parameters = "-p",
                                   .executable = "exe",
                                   .iwad = "iwad",
                                   .patches = V {"p1", "w1", "w2"},
                                   .pwads = V {}},
                      SectionCase {.what = "stops after the executable",
                                   .file = {kVersion, "-p", "exe"},
                                   .parameters = "-p",
                                   .executable = "exe",
                                   .iwad = std::nullopt,
                                   .patches = V {},
                                   .pwads = V {}},
                      SectionCase {.what = "only comments",
                                   .file = {";a", ";b"},
                                   .parameters = "",
                                   .executable = std::nullopt,
                                   .iwad = std::nullopt,
                                   .patches = V {},
                                   .pwads = V {}},
                      SectionCase {.what = "empty file",
                                   .file = {},
                                   .parameters = "",
                                   .executable = std::nullopt,
                                   .iwad = std::nullopt,
                                   .patches = V {},
                                   .pwads = V {}},
                      SectionCase {.what = "another version",
                                   .file = {"Version  2. 6. 0", "-p", "exe"},
                                   .parameters = "",
                                   .executable = std::nullopt,
                                   .iwad = std::nullopt,
                                   .patches = V {},
                                   .pwads = V {},
                                   .fault = ProjectFault::OtherVersion},
                      SectionCase {.what = "trailing space",
                                   .file = {kVersion + " ", "-p", "exe"},
                                   .parameters = "",
                                   .executable = std::nullopt,
                                   .iwad = std::nullopt,
                                   .patches = V {},
                                   .pwads = V {},
                                   .fault = ProjectFault::OtherVersion},
                      SectionCase {.what = "lower-case v",
                                   .file = {"version  2. 7. 0", "-p"},
                                   .parameters = "",
                                   .executable = std::nullopt,
                                   .iwad = std::nullopt,
                                   .patches = V {},
                                   .pwads = V {},
                                   .fault = ProjectFault::OtherVersion},
                      SectionCase {.what = "one space fewer",
                                   .file = {"Version 2. 7. 0", "-p"},
                                   .parameters = "",
                                   .executable = std::nullopt,
                                   .iwad = std::nullopt,
                                   .patches = V {},
                                   .pwads = V {},
                                   .fault = ProjectFault::OtherVersion},
                      SectionCase {.what = "empty first line",
                                   .file = {"", kVersion, "-p"},
                                   .parameters = "",
                                   .executable = std::nullopt,
                                   .iwad = std::nullopt,
                                   .patches = V {},
                                   .pwads = V {},
                                   .fault = ProjectFault::OtherVersion}),
    [](const auto& info) { return caseName(info.param.what); });

// Catches LoadProject applying a read it should not: another version must empty the lists and the
// parameters and keep the executable and IWAD, with the message; a file that ends early keeps the
// fields it has no line for, without one.
TEST_F(ProjectFile, LoadProjectAppliesWhatWasReadAndKeepsWhatTheFileLacks)
{
    // Both files are cut short on purpose. In the first, "exe" stands where the executable belongs
    // but must not be used, because reading stops at the version. In the second, the parameters
    // and the executable are taken and just the IWAD has no line.
    const struct {
        const char* what;
        std::vector<std::string> file;
        std::string parameters, executable, iwad;
        bool message;
    } cases[] = {
        {.what = "another version",
         .file = {"Version  2. 6. 0", "-p", "exe"},
         .parameters = "",
         .executable = "old exe",
         .iwad = "old iwad",
         .message = true},
        {.what = "ends after the executable",
         .file = {kVersion, "-p", "exe"},
         .parameters = "-p",
         .executable = "exe",
         .iwad = "old iwad",
         .message = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The form and its services live through both cases, so the first case's message would
        // otherwise be counted in the second.
        services.messages.clear();
        form->exePath.Text = "old exe";
        form->IWAD.Text = "old iwad";
        form->Text1.Text = "old parameters";
        // One entry in each list gives the load something to remove. Since a count cannot be
        // negative, a sum of 0 further down proves both lists empty.
        form->wadlist[0].AddItem("old pwad");
        form->wadlist[1].AddItem("old patch");
        writeBytes(path(), crlf(c.file));
        form->LoadProject();
        EXPECT_EQ(form->Text1.Text, c.parameters);
        EXPECT_EQ(form->exePath.Text, c.executable);
        EXPECT_EQ(form->IWAD.Text, c.iwad);
        EXPECT_EQ(form->wadlist[0].ListCount() + form->wadlist[1].ListCount(), 0);
        if (c.message) {
            // Stops the test unless there is exactly one message, as the next lines index the
            // first element.
            ASSERT_EQ(services.messages.size(), 1u);
            EXPECT_EQ(services.messages[0].prompt, "I had a problem loading the config file you specified.");
            EXPECT_EQ(services.messages[0].style, vbCritical);
            EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
        } else {
            EXPECT_TRUE(services.messages.empty());
        }
    }
}

// Catches a missing project file that empties the window or shows a message.
TEST_F(ProjectFile, AMissingFileChangesNothingAndShowsNothing)
{
    form->Text1.Text = "-fast";
    form->exePath.Text = "exe";
    form->wadlist[0].AddItem("w");
    form->wadlist[0].setSelected(0, true);
    // No doom.cfg exists at this point. The load has to find that out before it empties anything,
    // since even the selection must survive; a file of another version, in contrast, does empty
    // the lists and the parameters.
    form->LoadProject();
    EXPECT_EQ(form->Text1.Text, "-fast");
    EXPECT_EQ(form->exePath.Text, "exe");
    EXPECT_EQ(form->wadlist[0].ListCount(), 1);
    EXPECT_TRUE(form->wadlist[0].Selected(0));
    EXPECT_TRUE(services.messages.empty());
}

// Catches a save with no current project, or with an empty file name, creating a file; and a
// project without a file name passed over in silence, so its settings are never kept anywhere.
TEST_F(ProjectFile, NoCurrentProjectWritesNothingAndAnEmptyFileNameIsAFailure)
{
    // Tries an index on either side of the valid ones: -1 for no project, and 5, which is past the
    // end of the list. Saving and loading must both return without a message or an exception.
    form->CurrentProject = -1;
    form->SaveProject();
    form->LoadProject();
    form->CurrentProject = 5;
    form->SaveProject();
    form->LoadProject();
    EXPECT_TRUE(services.messages.empty());

    // Now the index is valid and just the file name is empty. The path is then the directory
    // followed by "/", which cannot be opened as a file, so this is an error and not the silent
    // case above.
    form->CurrentProject = 0;
    form->Combo2.setList(0, "");
    // A try block instead of EXPECT_THROW, because the path the error carries is checked too.
    // SaveProject lets the error out to its caller, whereas LoadProject below turns its failure
    // into a message.
    try {
        form->SaveProject();
        ADD_FAILURE() << "a project without a file name was taken as saved";
    } catch (const VbError& error) {
        EXPECT_EQ(error.path(), dir->path() + "/");
    }
    // A default-constructed directory_iterator is the end, so the distance is the number of
    // entries in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}), 1); // launch.ini alone
    // A file that cannot be read must leave the parameters alone. They are emptied when a file was
    // read but has another version.
    form->Text1.Text = "-kept";
    form->LoadProject();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, "I had a problem loading the config file you specified.");
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_EQ(form->Text1.Text, "-kept");
}

// Catches a damaged project file overwritten by the partial project the window holds after the load failed.
TEST_F(ProjectFile, AFileThatFailedToLoadIsKeptBesideTheFirstSaveOverIt)
{
    // The version makes the load fail, after which the window lacks the parameters and the
    // executable that this file still holds. Saving that state without a copy would lose them.
    const std::string damaged = crlf({"Version  9. 9. 9", "-from another version", "\"/doom/port\""});
    writeBytes(path(), damaged);
    form->LoadProject();
    // Makes sure the load did fail, because the copy is expected only for a save that follows a
    // failed load.
    ASSERT_EQ(services.messages.size(), 1u);
    form->SaveProject();
    EXPECT_EQ(readBytes(path() + ".bak"), damaged);
    // Only the first save keeps a copy: the next one must not overwrite the copy with our own file.
    form->SaveProject();
    EXPECT_EQ(readBytes(path() + ".bak"), damaged);
}

// Catches a list that grows past 32,767 entries when a project file holds more.
TEST_F(ProjectFile, AFileWithMoreEntriesThanAListHoldsStopsWithTheMessage)
{
    std::string file = crlf({kVersion, "", "", "", "end"});
    // Writes two entries too many, w0 to w32768. The list must keep the first 32,767, so its last
    // text is w32766 at index 32766, and w32767 and w32768 are left out.
    for (int i = 0; i < kMaxListEntries + 2; ++i)
        file += "w" + std::to_string(i) + "\r\n";
    writeBytes(path(), file);
    form->LoadProject();
    EXPECT_EQ(form->wadlist[0].ListCount(), kMaxListEntries);
    EXPECT_EQ(form->wadlist[0].List(kMaxListEntries - 1), "w32766");
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
}

// Catches a file read short or past its end, small or megabytes long, and lists that lose their
// texts once the read bytes are let go: the lists alone must keep them.
TEST(ProjectFileRead, FilesOfEverySizeReadWholeAndTheirListsKeepTheirTexts)
{
    constexpr size_t kTwoMiB = size_t {2} << 20;
    TempDir dir;
    const std::string path = dir.file("doom.cfg");
    // The sizes just below, at and just above 2 MiB show a reader that is wrong by one byte at
    // that size; the last one is more than twice as large and no round number.
    for (const size_t size : {size_t {4096}, kTwoMiB - 1, kTwoMiB, kTwoMiB + 1, 2 * kTwoMiB + 12345}) {
        SCOPED_TRACE(size);
        // PWAD lines of 200 bytes and their CR LF, then a last one without a line end that makes the size exact.
        std::string file = crlf({kVersion, "-p", "exe", "iwad", "end"});
        std::vector<std::string> pwads;
        // The 202 bytes are one line with its CR LF; the 8 keep room for the last entry, so that
        // the subtraction after the loop cannot wrap below zero. For 4096 bytes: the five opening
        // lines take 38, twenty PWAD lines bring that to 4078, and 18 bytes remain.
        while (file.size() + 202 + 8 <= size) {
            // The running number makes each text different, so a lost, repeated or swapped entry
            // shows. The largest file holds about 20,800 entries, below the 32,767 a list can
            // take; much shorter lines would pass that limit.
            std::string line = "/maps/" + std::to_string(pwads.size()) + "/";
            line.resize(200, 'w');
            pwads.push_back(line);
            file += line + "\r\n";
        }
        // Fills the rest exactly: "/last/" takes 6 bytes and the letters the remainder, 12 of them
        // in the 4096 example. Having no line end, it also tests that a last line without one is
        // read.
        pwads.push_back("/last/" + std::string(size - file.size() - 6, 'l'));
        file += pwads.back();
        writeBytes(path, file);

        std::string read = readFile(path);
        ASSERT_EQ(read.size(), size);
        // Compares inside EXPECT_TRUE because EXPECT_EQ would print megabytes of text when the
        // strings differ.
        EXPECT_TRUE(read == file) << "the bytes read differ";
        // Moving hands the bytes over to the parser, so this test no longer keeps them for the
        // lists. The texts are compared after the call, when the lists have to hold them on their
        // own.
        const ProjectSettings project = parseProjectFile(std::move(read));
        EXPECT_EQ(project.fault, ProjectFault::None);
        EXPECT_EQ(entryTexts(project.pwads), pwads);
        EXPECT_EQ(project.parameters, "-p");
    }
}

// The words a port makes of a parameters line: blanks and line ends separate them.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    // The added blank ends the last word, which would otherwise never be stored.
    for (const char c : text + " ") {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // Skips the empty word between two separators or before the first one. This makes ";x"
            // and " ;x" give the same single word, on which the comparison of typed and saved
            // parameters rests.
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

// Catches parameters written as a comment line (";" first), so that on the next start every later
// field moves up one, and pasted line breaks splitting the line the same way; the port must still
// get the same words, and a second save must write the same bytes.
TEST(ProjectFileText, ParametersKeepTheirLineAndEveryOtherFieldItsPlace)
{
    // Each line break becomes one blank, and CR LF counts as one break: "-warp 1\r\n1" gives
    // "-warp 1 1". A blank goes in front only if the text would still start with ";". So "\n;after
    // a break" gets no second one, because its break has already become the leading blank, and a
    // later ";" as in "-fast ;" is left alone.
    const struct {
        std::string typed;
        std::string line;
    } cases[] = {
        {";", " ;"},
        {";no monsters", " ;no monsters"},
        {" ;x", " ;x"},
        {";;", " ;;"},
        {"-warp 1\r\n1", "-warp 1 1"},
        {";x\ny\rz", " ;x y z"},
        {"\n;after a break", " ;after a break"},
        {"-fast ;", "-fast ;"},
    };
    const ListBox::Entries patches = entries({"\"/maps/c.deh\""});
    const ListBox::Entries pwads = entries({"\"/maps/a.wad\""});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string saved = projectFileText({.modified = "2026-12-22 10:00:00",
                                                   .parameters = c.typed,
                                                   .executable = "\"/doom/port\"",
                                                   .iwad = "\"/doom/doom2.wad\"",
                                                   .patches = patches,
                                                   .pwads = pwads});
        // Looks for the line together with the captions before and after it. A parameters text
        // that took up two lines, or was moved, would not match.
        EXPECT_NE(saved.find("\r\n;Additional Parameters\r\n" + c.line + "\r\n;Doom executable\r\n"),
                  std::string::npos);

        const ProjectSettings read = parseProjectFile(saved);
        EXPECT_EQ(read.fault, ProjectFault::None);
        // The blank in front comes back from the reader untrimmed. If it were removed, the text
        // would start with ";" again.
        EXPECT_EQ(read.parameters, c.line);
        EXPECT_EQ(words(read.parameters), words(c.typed));
        EXPECT_EQ(read.executable, "\"/doom/port\"");
        EXPECT_EQ(read.iwad, "\"/doom/doom2.wad\"");
        EXPECT_EQ(entryTexts(read.patches), std::vector<std::string> {"\"/maps/c.deh\""});
        EXPECT_EQ(entryTexts(read.pwads), std::vector<std::string> {"\"/maps/a.wad\""});
        // Feeds the values just read into a second save. As " ;" no longer starts with ";", no
        // further blank is added, and the parameters do not grow with every load and save.
        EXPECT_EQ(projectFileText({.modified = "2026-12-22 10:00:00",
                                   .parameters = read.parameters,
                                   .executable = *read.executable,
                                   .iwad = *read.iwad,
                                   .patches = read.patches,
                                   .pwads = read.pwads}),
                  saved);
    }
}

// Line ends of a file an editor, dos2unix or git rewrote.
struct LineEndCase {
    const char* what;
    std::vector<std::string> ends; // used in turn, line after line
    bool lastLineEnded = true;
};

void PrintTo(const LineEndCase& c, std::ostream* os)
{
    *os << c.what;
}

std::string withEnds(const std::vector<std::string>& lines, const LineEndCase& c)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        // Without lastLineEnded just the final line loses its end. Writing i + 1 < size rather
        // than i < size - 1 avoids an unsigned wrap for an empty list.
        if (i + 1 < lines.size() || c.lastLineEnded)
            out += c.ends[i % c.ends.size()];
    }
    return out;
}

// Takes the parameter from WithParamInterface, since FormTest already brings the GoogleTest base
// class and TestWithParam would add it a second time. Form_Load is left to the test, which has to
// write its files first.
class LineEnds : public FormTest, public ::testing::WithParamInterface<LineEndCase> {};

// Catches a file with LF or CR line ends read as one comment line (the project loads empty with no
// message and the next save writes the empty project over it) or read with a line too many or too
// few; and a save that writes back other line ends than CR LF.
TEST_P(LineEnds, EveryFieldLoadsAndTheNextSaveWritesCrLf)
{
    const LineEndCase& c = GetParam();
    // The first line is the current project counted from 0, the second the number of projects,
    // followed by a name and a file name for each. Index 1 thus selects "Second" and second.cfg;
    // first.cfg is never written here, so the values can come from second.cfg alone.
    const std::vector<std::string> registry = {" 1 ", " 2 ", "First", "first.cfg", "Second", "second.cfg"};
    // Neither this list nor the one above may contain an empty line. In the mixed case a CR
    // followed by an empty line and its LF would form one CR LF, and a line would vanish.
    std::vector<std::string> project = {";Last modified 2026-01-01 09:00:00"};
    for (const char* line :
         {"Version  2. 7. 0", ";The way the comments are arranged show EXACTLY",
          ";how the entries must be in order for Kestrune Wadbrook", ";to read them correctly.",
          ";Additional Parameters", "-warp 1 1", ";Doom executable", "\"/doom/port\"", ";Current IWAD",
          "\"/doom/doom2.wad\"", ";The DeHackEd/BEX Patches (followed by a null character on a seperate line)",
          "\"/maps/c.deh\"", "\"/maps/d.bex\"", "end", ";Other PWads", ";This list can be as long as one wants.",
          "\"/maps/a.wad\"", "\"/maps/b.wad\""})
        project.push_back(line);
    writeBytes(dir->file("launch.ini"), withEnds(registry, c));
    writeBytes(dir->file("second.cfg"), withEnds(project, c));

    // Reads launch.ini and then the project it names as current, so both files have to be in place
    // before this call.
    form->Form_Load();
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(form->Combo1.items(), (std::vector<std::string> {"First", "Second"}));
    EXPECT_EQ(form->Combo2.items(), (std::vector<std::string> {"first.cfg", "second.cfg"}));
    EXPECT_EQ(form->CurrentProject, 1);
    EXPECT_EQ(form->Label2.Caption, "Second");
    EXPECT_EQ(form->Text1.Text, "-warp 1 1");
    EXPECT_EQ(form->exePath.Text, "\"/doom/port\"");
    EXPECT_EQ(form->IWAD.Text, "\"/doom/doom2.wad\"");
    EXPECT_EQ(texts(form->wadlist[1]), (std::vector<std::string> {"\"/maps/c.deh\"", "\"/maps/d.bex\""}));
    EXPECT_EQ(texts(form->wadlist[0]), (std::vector<std::string> {"\"/maps/a.wad\"", "\"/maps/b.wad\""}));

    // Unloading writes both files again. The values have not been touched, so any difference from
    // the input beyond line ends and time comes from reading or writing.
    form->Form_Unload();
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(readBytes(dir->file("launch.ini")), crlf(registry));
    // The time in the first line is the one text a save renews. Everything else must return
    // unchanged, with CR LF throughout and also after the last line, even where the input had no
    // end there.
    project[0] = ";Last modified 2026-12-22 10:00:00";
    EXPECT_EQ(readBytes(dir->file("second.cfg")), crlf(project));
}

// In the mixed case the three kinds alternate within one file, so a reader that settles on the
// kind it meets first would fail. The last two cases show whether a final line without an end is
// lost.
INSTANTIATE_TEST_SUITE_P(Cases, LineEnds,
                         ::testing::Values(LineEndCase {"LF", {"\n"}}, LineEndCase {"CR", {"\r"}},
                                           LineEndCase {"CR LF", {"\r\n"}}, LineEndCase {"mixed", {"\n", "\r\n", "\r"}},
                                           LineEndCase {"LF without the last", {"\n"}, false},
                                           LineEndCase {"CR without the last", {"\r"}, false}),
                         [](const auto& info) { return caseName(info.param.what); });

} // namespace
} // namespace kw::test
