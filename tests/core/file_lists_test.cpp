#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editing/file_lists.h"
#include "editing/file_names.h"
#include "support/fixture.h"

namespace kw::test {
namespace {

// "[A] B [C]": entries A, B, C with A and C selected.
void fill(ListBox& list, const std::string& entries)
{
    list.Clear();
    std::istringstream in(entries);
    std::string token;
    while (in >> token) {
        const bool selected = token.front() == '[';
        list.AddItem(selected ? token.substr(1, token.size() - 2) : token);
        if (selected)
            list.setSelected(list.ListCount() - 1, true);
    }
}

std::string show(const ListBox& list)
{
    std::string out;
    for (const auto& entry : list.entries()) {
        if (!out.empty())
            out += ' ';
        out += entry.selected ? "[" + std::string(entry.text) + "]" : std::string(entry.text);
    }
    return out;
}

const char* const kSelectFirst = "Select a file first.";
const char* const kDuplicate = "You've already selected that file!\rDid you mean another file?";

} // namespace

using FileLists = FormTest;

enum class Command { Up, Down, Remove };

struct ListCase {
    Command command;
    const char* before;
    const char* after;
    bool asksForSelection;
};

std::ostream& operator<<(std::ostream& out, const ListCase& c)
{
    const char* names[] = {"Move Up", "Move Down", "Remove"};
    return out << names[static_cast<int>(c.command)] << " on " << c.before;
}

class ListCommands : public FormTest, public ::testing::WithParamInterface<ListCase> {};

// Catches a move or a removal that loses, reorders or unselects entries otherwise than the scans
// describe, a missing "Select a file first." or a message where none belongs; both lists alike.
TEST_P(ListCommands, GiveTheDescribedEntriesAndFlags)
{
    const ListCase& c = GetParam();
    for (int16_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        services.messages.clear();
        fill(form->wadlist[static_cast<size_t>(index)], c.before);
        fill(form->wadlist[static_cast<size_t>(1 - index)], "[X] [Y] Z");
        switch (c.command) {
        case Command::Up:
            form->Command2_Click(index);
            break;
        case Command::Down:
            form->Command3_Click(index);
            break;
        case Command::Remove:
            form->Command4_Click(index);
            break;
        }
        EXPECT_EQ(show(form->wadlist[static_cast<size_t>(index)]), c.after);
        if (c.asksForSelection) {
            ASSERT_EQ(services.messages.size(), 1u);
            EXPECT_EQ(services.messages[0].prompt, kSelectFirst);
            EXPECT_EQ(services.messages[0].style, vbOKOnly);
            EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
        } else {
            EXPECT_TRUE(services.messages.empty());
        }
        EXPECT_EQ(show(form->wadlist[static_cast<size_t>(1 - index)]), "[X] [Y] Z");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ListCommands,
                         ::testing::Values(
                             // The examples of the moves, row by row.
                             ListCase {Command::Up, "[A] [B] C D", "[B] [A] C D", false},
                             ListCase {Command::Up, "A [B] [C] D", "[B] [C] A D", false},
                             ListCase {Command::Up, "A B [C] [D]", "A [C] [D] B", false},
                             ListCase {Command::Up, "A [B] C [D]", "[B] A [D] C", false},
                             ListCase {Command::Up, "[A] B [C] D", "[A] [C] B D", false},
                             ListCase {Command::Up, "[A] B C D", "[A] B C D", false},
                             ListCase {Command::Up, "[A] [B] [C] D", "[B] [C] [A] D", false},
                             ListCase {Command::Up, "[A] [B] [C] [D]", "[B] [C] [D] [A]", false},
                             ListCase {Command::Down, "[A] [B] C D", "C [A] [B] D", false},
                             ListCase {Command::Down, "A [B] [C] D", "A D [B] [C]", false},
                             ListCase {Command::Down, "A B [C] [D]", "A B [D] [C]", false},
                             ListCase {Command::Down, "A [B] C [D]", "A C [B] [D]", false},
                             ListCase {Command::Down, "A B C [D]", "A B C [D]", false},
                             ListCase {Command::Down, "A [B] [C] [D]", "A [D] [B] [C]", false},
                             // Edges: the whole list down, one entry, nothing selected, an empty list.
                             ListCase {Command::Down, "[A] [B] [C] [D]", "[D] [A] [B] [C]", false},
                             ListCase {Command::Up, "[A]", "[A]", false}, ListCase {Command::Down, "[A]", "[A]", false},
                             ListCase {Command::Up, "A B C D", "A B C D", true},
                             ListCase {Command::Down, "A B C D", "A B C D", true}, ListCase {Command::Up, "", "", true},
                             ListCase {Command::Down, "", "", true},
                             // Remove, including long runs of selected entries that the one-pass removal must not skip.
                             ListCase {Command::Remove, "[A] [B] C [D] E", "C E", false},
                             ListCase {Command::Remove, "[A] [B] [C] [D] E [F] [G] [H] I [J]", "E I", false},
                             ListCase {Command::Remove, "[A] [B] [C] [D]", "", false},
                             ListCase {Command::Remove, "A B C", "A B C", true},
                             ListCase {Command::Remove, "", "", true}));

// Catches a one-pass removal that gives another result than removing one selected entry at a
// time from the top, on runs of every length at both ends and in the middle.
TEST_F(FileLists, RemoveMatchesTheOneAtATimeLoop)
{
    ListBox& list = form->wadlist[0];
    ListBox expected;
    int n = 0;
    for (int run = 1; run <= 12; ++run) {
        for (int k = 0; k < run; ++k, ++n) {
            list.AddItem("entry " + std::to_string(n));
            expected.AddItem("entry " + std::to_string(n));
            const bool selected = run % 2 == 1 || run == 12;
            list.setSelected(n, selected);
            expected.setSelected(n, selected);
        }
    }
    for (int position = 0; position < expected.ListCount();) {
        if (expected.Selected(position))
            expected.RemoveItem(position);
        else
            ++position;
    }
    form->Command4_Click(0);
    EXPECT_EQ(texts(list), texts(expected));
    EXPECT_EQ(list.SelCount(), 0);
}

// Catches a Remove that leaves the summary naming files that are gone.
TEST_F(FileLists, RemoveRebuildsTheSummary)
{
    ListBox& list = form->wadlist[1];
    fill(list, R"(["/w/A.deh"] ["/w/B.deh"] "/w/C.deh" ["/w/D.deh"] "/w/E.deh")");
    form->wadlist_Click(1);
    EXPECT_EQ(list.ToolTipText, "File(s):  A.deh B.deh D.deh");
    form->Command4_Click(1);
    EXPECT_EQ(texts(list), (std::vector<std::string> {"\"/w/C.deh\"", "\"/w/E.deh\""}));
    EXPECT_EQ(list.ToolTipText, "No files selected");
}

// Catches a summary left in the former order after a move, or naming entries that Clear removed.
TEST_F(FileLists, MovesAndClearKeepTheSummaryCurrent)
{
    ListBox& list = form->wadlist[0];
    fill(list, R"(["/w/a.wad"] ["/w/b.wad"] "/w/c.wad")");
    form->wadlist_Click(0);
    form->Command2_Click(0);
    EXPECT_EQ(list.ToolTipText, "File(s):  b.wad a.wad");
    form->Command3_Click(0);
    form->Command3_Click(0);
    EXPECT_EQ(show(list), R"("/w/c.wad" ["/w/a.wad"] ["/w/b.wad"])");
    EXPECT_EQ(list.ToolTipText, "File(s):  a.wad b.wad");
    services.messageAnswers = {vbYes};
    form->Command6_Click(0);
    EXPECT_EQ(list.ToolTipText, "No files selected");
}

struct SummaryCase {
    const char* entries;
    const char* summary;
};

class Summary : public FormTest, public ::testing::WithParamInterface<SummaryCase> {};

// Catches wrong spacing, an empty name that drops its space, and odd entries that fail or lose text.
TEST_P(Summary, ReadsAsTheSelectedNames)
{
    fill(form->wadlist[1], GetParam().entries);
    form->wadlist_Click(1);
    EXPECT_EQ(form->wadlist[1].ToolTipText, GetParam().summary);
    EXPECT_EQ(form->wadlist[0].ToolTipText, "No files selected");
}

INSTANTIATE_TEST_SUITE_P(Cases, Summary,
                         ::testing::Values(SummaryCase {R"(["/w/a.wad"] ["/w/b.wad"])", "File(s):  a.wad b.wad"},
                                           SummaryCase {R"("/w/a.wad" "/w/b.wad")", "No files selected"},
                                           SummaryCase {"", "No files selected"},
                                           SummaryCase {R"("/d/e1.wad" ["/Doom/maps/e1.wad"] "/x.wad")",
                                                        "File(s):  e1.wad"},
                                           // A folder entry: its name is empty but its space stays.
                                           SummaryCase {R"(["/w/"])", "File(s):  "},
                                           SummaryCase {R"(["/w/"] ["/w/b.wad"])", "File(s):   b.wad"},
                                           // Unquoted with a slash: the last character goes whatever it is.
                                           SummaryCase {"[/w/a.wad]", "File(s):  a.wa"},
                                           // No slash: the text without its quotes.
                                           SummaryCase {R"(["a.wad"] [b.wad] ["c.deh])", "File(s):  a.wad b.wad c.deh"},
                                           SummaryCase {"[/w/]", "File(s):  "}));

// Catches FileNameOfPath failing or giving the wrong part for the texts a project file can hold.
TEST(FileNameOfPath, GivesTheNamePartOrNothing)
{
    EXPECT_EQ(Form1::FileNameOfPath("\"/Doom/maps/e1.wad\""), "e1.wad");
    EXPECT_EQ(Form1::FileNameOfPath("\"/w/\""), "");
    EXPECT_EQ(Form1::FileNameOfPath("/w/a.wad"), "a.wa");
    EXPECT_EQ(Form1::FileNameOfPath("/w/"), "");
    EXPECT_EQ(Form1::FileNameOfPath(""), "");
    EXPECT_EQ(Form1::FileNameOfPath("\"a.wad\""), "a.wad");
    EXPECT_EQ(Form1::FileNameOfPath("a.wad"), "a.wad");
    EXPECT_EQ(Form1::FileNameOfPath("\""), "");
    EXPECT_EQ(Form1::FileNameOfPath("\"\""), "");
    EXPECT_EQ(Form1::FileNameOfPath("/"), "");
}

// Catches a Clear that asks on an empty list, or that removes anything without a Yes.
TEST_F(FileLists, ClearAsksOnlyWhenThereIsSomethingToClear)
{
    form->Command6_Click(0);
    EXPECT_TRUE(services.messages.empty());

    fill(form->wadlist[0], "[A] B");
    fill(form->wadlist[1], "C");
    services.messageAnswers = {vbNo};
    form->Command6_Click(0);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, "Are you sure?");
    EXPECT_EQ(services.messages[0].style, vbYesNo);
    EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
    EXPECT_EQ(show(form->wadlist[0]), "[A] B");

    services.messageAnswers = {vbYes};
    form->Command6_Click(0);
    EXPECT_EQ(show(form->wadlist[0]), "");
    EXPECT_EQ(show(form->wadlist[1]), "C");
}

// Catches a wrong title, filter or flags per list, and a file name left over from the last pick.
TEST_F(FileLists, AddShowsTheDialogOfEachList)
{
    form->loader.FileName = "/left/over.exe";
    services.fileAnswers = {"/w/abc.wad", "/w/abc.deh"};
    form->Command5_Click(0);
    form->loader.FileName = "/left/over.wad";
    form->Command5_Click(1);
    ASSERT_EQ(services.dialogs.size(), 2u);
    EXPECT_FALSE(services.dialogs[0].save);
    EXPECT_EQ(services.dialogs[0].title, "Set PWAD/additional file for the game");
    EXPECT_EQ(services.dialogs[0].filter, "WAD files (.wad)|*.wad|All files (*.*)|*.*");
    EXPECT_EQ(services.dialogs[1].title, "Set the DeHackEd Patch for the game");
    EXPECT_EQ(services.dialogs[1].filter, "DeHackEd Files (*.deh, *.bex)|*.deh;*.bex");
    for (const DialogShown& shown : services.dialogs) {
        EXPECT_FALSE(shown.save);
        EXPECT_EQ(shown.fileName, "");
        EXPECT_EQ(shown.flags, cdlFileMustExist | cdlHideReadOnly);
    }
    // A path of 10 characters makes an entry of 12: the quotes and nothing else.
    ASSERT_EQ(form->wadlist[0].ListCount(), 1);
    EXPECT_EQ(form->wadlist[0].List(0), "\"/w/abc.wad\"");
    EXPECT_EQ(form->wadlist[0].List(0).size(), 12u);
    EXPECT_FALSE(form->wadlist[0].Selected(0));
    EXPECT_EQ(texts(form->wadlist[1]), (std::vector<std::string> {"\"/w/abc.deh\""}));
    EXPECT_TRUE(services.messages.empty());
}

// Catches a duplicate that is appended, a wrong question, and a Yes that does not reopen the
// dialog empty with the same title and filter.
TEST_F(FileLists, AddAsksAgainAfterADuplicateAndYes)
{
    fill(form->wadlist[0], R"("/w/a.wad" ["/w/b.wad"])");
    form->wadlist_Click(0);
    services.fileAnswers = {"/w/a.wad", "/w/c.wad"};
    services.messageAnswers = {vbYes};
    form->Command5_Click(0);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt, kDuplicate);
    EXPECT_EQ(services.messages[0].style, vbYesNo | vbQuestion);
    EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
    ASSERT_EQ(services.dialogs.size(), 2u);
    EXPECT_EQ(services.dialogs[1].fileName, "");
    EXPECT_EQ(services.dialogs[1].title, services.dialogs[0].title);
    EXPECT_EQ(services.dialogs[1].filter, services.dialogs[0].filter);
    EXPECT_EQ(services.dialogs[1].flags, cdlFileMustExist | cdlHideReadOnly);
    EXPECT_EQ(show(form->wadlist[0]), R"("/w/a.wad" ["/w/b.wad"] "/w/c.wad")");
    EXPECT_EQ(form->wadlist[0].ToolTipText, "File(s):  b.wad");
}

// Catches a No that still appends or asks again, and a refused pick that keeps the working directory.
TEST_F(FileLists, AddEndsOnADuplicateAndNo)
{
    const std::string file = dir->file("a.wad");
    form->wadlist[0].AddItem("\"" + file + "\"");
    services.fileAnswers = {file};
    services.messageAnswers = {vbNo};
    form->Command5_Click(0);
    EXPECT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(form->wadlist[0].ListCount(), 1);
    EXPECT_EQ(std::filesystem::path(form->workingDirectory), std::filesystem::path(dir->path()));
}

// Catches a duplicate test that ignores case, ignores the quotes, or looks at the other list.
TEST_F(FileLists, AddComparesTheWholeTextExactly)
{
    form->wadlist[0].AddItem("\"/w/a.wad\"");
    form->wadlist[0].AddItem("/w/b.wad"); // unquoted, as a hand-edited project file may hold it
    form->wadlist[1].AddItem("\"/w/c.deh\"");
    services.fileAnswers = {"/w/A.wad", "/w/b.wad", "/w/c.deh"};
    form->Command5_Click(0);
    form->Command5_Click(0);
    form->Command5_Click(0);
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(texts(form->wadlist[0]),
              (std::vector<std::string> {"\"/w/a.wad\"", "/w/b.wad", "\"/w/A.wad\"", "\"/w/b.wad\"", "\"/w/c.deh\""}));
}

// Catches a cancel, first time or after a Yes, that changes the list or shows a message.
TEST_F(FileLists, AddCancelledAtAnyPointChangesNothing)
{
    fill(form->wadlist[1], R"(["/w/a.deh"])");
    form->wadlist_Click(1);
    services.fileAnswers = {std::nullopt, "/w/a.deh", std::nullopt};
    services.messageAnswers = {vbYes};
    form->Command5_Click(1);
    form->Command5_Click(1);
    EXPECT_EQ(services.dialogs.size(), 3u);
    EXPECT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(show(form->wadlist[1]), R"(["/w/a.deh"])");
    EXPECT_EQ(form->wadlist[1].ToolTipText, "File(s):  a.deh");
}

// Catches a full list that throws out of Add, shows a message, or grows past 32,767.
TEST_F(FileLists, AddToAFullListEndsQuietly)
{
    for (int i = 0; i < kMaxListEntries; ++i)
        form->wadlist[0].AddItem(std::to_string(i));
    services.fileAnswers = {"/w/new.wad"};
    EXPECT_NO_THROW(form->Command5_Click(0));
    EXPECT_EQ(form->wadlist[0].ListCount(), kMaxListEntries);
    EXPECT_TRUE(services.messages.empty());
}

using Several = std::vector<std::string>;

// Catches several files of one dialog not appended in the dialog's order (or appended selected), a
// file already listed appended again or asked about once per file, one chosen twice appended
// twice, a Yes that does not open the dialog again empty and for several files, and a No that
// asks again or takes anything back.
TEST_F(FileLists, AddTakesSeveralFilesAndAsksOnceAboutTheListedOnes)
{
    fill(form->wadlist[0], R"("/w/b.wad" ["/w/d.wad"])");
    form->wadlist_Click(0);
    services.fileAnswers = {Several {"/w/a.wad", "/w/b.wad", "/w/c.wad", "/w/d.wad", "/w/a.wad"},
                            Several {"/w/e.wad", "/w/b.wad"}};
    services.messageAnswers = {vbYes, vbNo};
    std::vector<std::string> listedWhenAskedAgain;
    services.onDialog = [&](const DialogShown&) {
        if (services.dialogs.size() == 2)
            listedWhenAskedAgain = texts(form->wadlist[0]);
    };
    form->Command5_Click(0);

    EXPECT_EQ(show(form->wadlist[0]), R"("/w/b.wad" ["/w/d.wad"] "/w/a.wad" "/w/c.wad" "/w/e.wad")");
    EXPECT_EQ(listedWhenAskedAgain,
              (std::vector<std::string> {"\"/w/b.wad\"", "\"/w/d.wad\"", "\"/w/a.wad\"", "\"/w/c.wad\""}));
    ASSERT_EQ(services.messages.size(), 2u) << promptsOf(services.messages);
    for (const MessageShown& message : services.messages) {
        EXPECT_EQ(message.prompt, kDuplicate);
        EXPECT_EQ(message.style, vbYesNo | vbQuestion);
    }
    ASSERT_EQ(services.dialogs.size(), 2u);
    for (const DialogShown& shown : services.dialogs) {
        EXPECT_EQ(shown.fileName, "");
        EXPECT_EQ(shown.flags, cdlFileMustExist | cdlHideReadOnly);
        EXPECT_TRUE(shown.severalFiles);
    }
    EXPECT_EQ(form->wadlist[0].ToolTipText, "File(s):  d.wad");
    // The working directory follows the first file chosen, as it follows one.
    EXPECT_EQ(form->workingDirectory, "/w");
}

// Catches a name a project file can't keep that stops the files after it or reaches the list,
// refused names told in more than one message, and one refused name told otherwise than Add tells
// it when it is the only file chosen.
TEST_F(FileLists, AddSkipsTheNamesAProjectCantKeepAndNamesThemInOneMessage)
{
    const std::string single = "The file name\r/w/bad\xEF\xBF\xBDname.wad\rholds a line break or a double quote, which "
                               "a project file can't keep. Rename it and add it again.";
    services.fileAnswers = {Several {"/w/a.wad", "/w/bad\nname.wad", "/w/c.wad"}, "/w/bad\nname.wad",
                            Several {"/w/x.wad", "/w/q\"uote.wad", "/w/caf\xE9.wad", "/w/y.wad", "/w/two\rlines.wad"}};
    for (int i = 0; i < 3; ++i)
        form->Command5_Click(1);
    EXPECT_EQ(texts(form->wadlist[1]),
              (std::vector<std::string> {"\"/w/a.wad\"", "\"/w/c.wad\"", "\"/w/x.wad\"", "\"/w/y.wad\""}));
    ASSERT_EQ(services.messages.size(), 3u) << promptsOf(services.messages);
    EXPECT_EQ(services.messages[0].prompt, single);
    EXPECT_EQ(services.messages[1].prompt, single);
    EXPECT_EQ(
        services.messages[2].prompt,
        "These names hold a line break or a double quote, which a project file can't keep. Rename them and add "
        "them again:\r/w/q\"uote.wad\r/w/two\xEF\xBF\xBDlines.wad\r"
        "These names hold bytes that aren't UTF-8 text, which a project file can't keep. Rename them and add them "
        "again:\r/w/caf\xEF\xBF\xBD.wad");
    for (const MessageShown& message : services.messages)
        EXPECT_EQ(message.style, vbCritical);
}

// Catches several files that overfill a list (past 32,767), a full list that throws or drops what
// it took, and files left out without a word when several were chosen.
TEST_F(FileLists, AddOfSeveralStopsAtTheListsLimitAndKeepsWhatItTook)
{
    for (int i = 0; i < kMaxListEntries - 2; ++i)
        form->wadlist[0].AddItem(std::to_string(i));
    services.fileAnswers = {Several {"/w/1.wad", "/w/2.wad", "/w/3.wad", "/w/4.wad"}};
    EXPECT_NO_THROW(form->Command5_Click(0));
    ASSERT_EQ(form->wadlist[0].ListCount(), kMaxListEntries);
    EXPECT_EQ(form->wadlist[0].List(kMaxListEntries - 2), "\"/w/1.wad\"");
    EXPECT_EQ(form->wadlist[0].List(kMaxListEntries - 1), "\"/w/2.wad\"");
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt,
              "The list is full (32,767 entries), so these files were not added:\r/w/3.wad\r/w/4.wad");
    EXPECT_EQ(services.dialogs.size(), 1u);
}

// Files a drop may bring, made in a folder of the test's own.
class Drops : public FileLists {
protected:
    // The path of a new file of that name in the test's folder w.
    std::string made(const std::string& name)
    {
        const std::string path = w() + "/" + name;
        writeBytes(path, "");
        return path;
    }
    std::string w() const
    {
        std::filesystem::create_directories(dir->file("w"));
        return dir->file("w");
    }
    static std::string quoted(const std::string& path) { return "\"" + path + "\""; }
};

// Catches a drop that reorders, skips no duplicate (also one repeated within the drop), or names
// the skipped files in more than one message.
TEST_F(Drops, AppendNewFilesInOrderAndNameTheDuplicates)
{
    const std::string a = made("a.wad"), b = made("b.wad"), c = made("c.wad"), d = made("d.wad");
    form->wadlist[0].AddItem(quoted(a));
    form->wadlist[0].setSelected(0, true);
    form->wadlist[0].AddItem(b); // unquoted, as a hand-edited project file may hold it
    dropFiles(*form, 0, {c, a, b, d, c});
    EXPECT_EQ(texts(form->wadlist[0]), (std::vector<std::string> {quoted(a), b, quoted(c), quoted(b), quoted(d)}));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt,
              "You've already selected these files, so they were not added again:\r" + a + "\r" + c);
    EXPECT_EQ(services.messages[0].style, vbOKOnly);
    EXPECT_EQ(form->wadlist[0].ToolTipText, "File(s):  a.wad");
    EXPECT_EQ(form->wadlist[1].ListCount(), 0);

    services.messages.clear();
    dropFiles(*form, 1, {a});
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(texts(form->wadlist[1]), (std::vector<std::string> {quoted(a)}));
}

// Catches a set that misses a duplicate or takes a new file for one when many texts share its
// slots, and a message that grows with the number of files skipped.
TEST_F(Drops, TellEveryDuplicateInALongDrop)
{
    std::vector<std::string> paths;
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        paths.push_back(made(std::to_string(i) + ".wad"));
        if (i % 2 == 0)
            form->wadlist[0].AddItem(quoted(paths.back()));
    }
    for (int i = 0; i < 1000; i += 2)
        expected.push_back(quoted(paths[static_cast<size_t>(i)]));
    for (int i = 1; i < 1000; i += 2)
        expected.push_back(quoted(paths[static_cast<size_t>(i)]));
    paths.push_back(paths[1]);
    dropFiles(*form, 0, paths);
    EXPECT_EQ(texts(form->wadlist[0]), expected);
    ASSERT_EQ(services.messages.size(), 1u);
    const std::string& prompt = services.messages[0].prompt;
    EXPECT_EQ(prompt.substr(0, prompt.find('\r', prompt.find('\r') + 1)),
              "You've already selected these files, so they were not added again:\r" + paths[0]);
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\r'), 21);
    EXPECT_TRUE(prompt.ends_with("\r" + paths[38] + "\r... and 481 more."));
}

// Catches a drop onto a nearly full list that throws, grows past 32,767 or hides the files left out.
TEST_F(Drops, OntoAFullListNameWhatDidNotFit)
{
    for (int i = 0; i < kMaxListEntries - 1; ++i)
        form->wadlist[1].AddItem(std::to_string(i));
    const std::string a = made("a.deh"), b = made("b.deh"), c = made("c.deh");
    dropFiles(*form, 1, {a, b, c});
    EXPECT_EQ(form->wadlist[1].ListCount(), kMaxListEntries);
    EXPECT_EQ(form->wadlist[1].List(kMaxListEntries - 1), quoted(a));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt,
              "The list is full (32,767 entries), so these files were not added:\r" + b + "\r" + c);
}

// Catches a drop that stores a name a project can't keep (a line break splitting the project
// file, a quote ending the stored path, bytes other than the file's), adds a folder or a name that
// is gone, drops the good files with the bad, or tells of them otherwise than in one critical box.
TEST_F(Drops, SkipWhatAddWouldRefuseAndSayWhich)
{
    const std::string good = made("good.wad"), later = made("later.wad");
    const std::string feed = made("feed\nline.wad"), cr = made("cr\rname.wad"), quote = made("we\"ird.wad");
    const std::string latin1 = made("a\xff"
                                    "b.wad");
    const std::string folder = w() + "/maps";
    std::filesystem::create_directory(folder);
    const std::string gone = w() + "/gone.wad";
    const std::string dangling = w() + "/dangling.wad";
    std::filesystem::create_symlink(gone, dangling);
    const std::string linkToFolder = w() + "/folder link";
    std::filesystem::create_symlink(folder, linkToFolder);
    form->wadlist[0].AddItem("\"/old.wad\"");

    dropFiles(*form, 0, {feed, good, latin1, folder, cr, gone, quote, dangling, linkToFolder, later, good});
    EXPECT_EQ(texts(form->wadlist[0]), (std::vector<std::string> {"\"/old.wad\"", quoted(good), quoted(later)}));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].style, vbCritical);
    EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
    const std::string replaced = "\xef\xbf\xbd";
    EXPECT_EQ(services.messages[0].prompt,
              "These names hold a line break or a double quote, which a project file can't keep. Rename them and "
              "add them again:\r" +
                  w() + "/feed" + replaced + "line.wad\r" + w() + "/cr" + replaced + "name.wad\r" + quote +
                  "\rThese names hold bytes that aren't UTF-8 text, which a project file can't keep. Rename them "
                  "and add them again:\r" +
                  w() + "/a" + replaced + "b.wad" + "\rThese files no longer exist, so they were not added:\r" + gone +
                  "\r" + dangling + "\rThese are folders, not files, so they were not added:\r" + folder + "\r" +
                  linkToFolder + "\rYou've already selected these files, so they were not added again:\r" + good);
}

// Offers a file through Add, a drop, the EXE and IWAD pickers and New's pickers.
enum class Offer { Add, Drop, ExePicker, IwadPicker, NewsPickers };

struct RefusedNameCase {
    const char* what;
    std::string name;
    const char* why;
};

void PrintTo(const RefusedNameCase& c, std::ostream* os)
{
    *os << c.what;
}

class RefusedNames : public Drops, public ::testing::WithParamInterface<RefusedNameCase> {};

// Catches a name a project can't keep that reaches a list or a field by any way in (its project file
// would split or shift, Play would name another file), a refusal that changes anything, and a
// message that names the file otherwise or is not the one critical box.
TEST_P(RefusedNames, AreRefusedEverywhereTheyComeInAndNothingChanges)
{
    const RefusedNameCase& c = GetParam();
    const std::string path = made(c.name);
    const std::string shown = shownPath(path);
    const std::string single = "The file name\r" + shown + "\rholds " + c.why +
                               ", which a project file can't keep. Rename it and add it again.";
    // The folder the dialog opened in, so that a refused pick is seen to change nothing at all.
    const std::string before = form->workingDirectory;
    for (const Offer offer : {Offer::Add, Offer::Drop, Offer::ExePicker, Offer::IwadPicker, Offer::NewsPickers}) {
        SCOPED_TRACE(static_cast<int>(offer));
        form->Form_Load();
        form->exePath.Text = "\"/games/port\"";
        form->IWAD.Text = "\"/games/doom2.wad\"";
        form->wadlist[0].Clear();
        form->wadlist[0].AddItem("\"/maps/a.wad\"");
        services.messages.clear();
        switch (offer) {
        case Offer::Add:
            services.fileAnswers = {path};
            form->Command5_Click(0);
            break;
        case Offer::Drop:
            dropFiles(*form, 0, {path});
            break;
        case Offer::ExePicker:
            services.fileAnswers = {path};
            form->Command1_Click();
            break;
        case Offer::IwadPicker:
            services.fileAnswers = {path};
            form->Command10_Click();
            break;
        case Offer::NewsPickers:
            // New: the name, the project file, then the executable and the IWAD, both refused.
            services.inputAnswers = {"Third"};
            services.fileAnswers = {dir->file("third.cfg"), path, path};
            form->Command8_Click();
            break;
        }
        ASSERT_FALSE(services.messages.empty());
        EXPECT_EQ(services.messages[0].style, vbCritical);
        EXPECT_EQ(services.messages[0].title, "Kestrune Wadbrook");
        if (offer == Offer::Drop)
            EXPECT_NE(services.messages[0].prompt.find("\r" + shown), std::string::npos);
        else
            EXPECT_EQ(services.messages[0].prompt, single);
        // New starts its project with empty lists whatever its pickers do.
        EXPECT_EQ(texts(form->wadlist[0]), offer == Offer::NewsPickers ? std::vector<std::string> {}
                                                                       : std::vector<std::string> {"\"/maps/a.wad\""});
        EXPECT_EQ(form->wadlist[1].ListCount(), 0);
        EXPECT_EQ(form->exePath.Text, "\"/games/port\"");
        EXPECT_EQ(form->IWAD.Text, "\"/games/doom2.wad\"");
        // New's two pickers refuse one message each; the fields stay as after a cancel.
        EXPECT_EQ(services.messages.size(), offer == Offer::NewsPickers ? 2u : 1u);
        EXPECT_EQ(services.messages.back().prompt, services.messages[0].prompt);
        // A refused pick was still a confirmed pick: the folder follows it, as after a refused duplicate.
        if (offer != Offer::NewsPickers) {
            EXPECT_EQ(form->workingDirectory, offer == Offer::Drop ? before : w());
        }
        form->workingDirectory = before;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedNames,
    ::testing::Values(RefusedNameCase {"line feed", "two\nlines.wad", "a line break or a double quote"},
                      RefusedNameCase {"carriage return", "two\rlines.wad", "a line break or a double quote"},
                      RefusedNameCase {"CR LF", "two\r\nlines.wad", "a line break or a double quote"},
                      RefusedNameCase {"double quote", "we\"ird.wad", "a line break or a double quote"},
                      RefusedNameCase {"Latin-1 byte", "caf\xe9.wad", "bytes that aren't UTF-8 text"},
                      RefusedNameCase {"overlong slash",
                                       "a\xc0\xaf"
                                       "b.wad",
                                       "bytes that aren't UTF-8 text"},
                      RefusedNameCase {"cut sequence", "a\xe2\x82.wad", "bytes that aren't UTF-8 text"},
                      RefusedNameCase {"surrogate", "a\xed\xa0\x80.wad", "bytes that aren't UTF-8 text"}),
    [](const auto& info) { return caseName(info.param.what); });

// Catches valid UTF-8 (accents, CJK, emoji, U+FFFD itself) or shell characters taken for a name a
// project can't keep.
TEST(NameFault, KeepsEveryValidName)
{
    for (const std::string name :
         {"/w/plain.wad", "/my games/caf\xc3\xa9 #1 (v2) it's.wad", "/w/\xe5\x9c\xb0\xe5\x9b\xb3.wad",
          "/w/\xf0\x9f\x98\x80.wad", "/w/\xef\xbf\xbd.wad", "/w/$x `y` ; & | \\.wad", "/w/\xf4\x8f\xbf\xbf.wad"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nameFault(name), NameFault::None);
        EXPECT_EQ(shownPath(name), name);
    }
    EXPECT_EQ(nameFault("/w/\xf4\x90\x80\x80.wad"), NameFault::NotUtf8); // past U+10FFFF
}

} // namespace kw::test
