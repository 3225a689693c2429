#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editing/file_lists.h"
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
        out += entry.selected ? "[" + entry.text + "]" : entry.text;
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

INSTANTIATE_TEST_SUITE_P(
    Table, ListCommands,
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
        ListCase {Command::Up, "[A]", "[A]", false},
        ListCase {Command::Down, "[A]", "[A]", false},
        ListCase {Command::Up, "A B C D", "A B C D", true},
        ListCase {Command::Down, "A B C D", "A B C D", true},
        ListCase {Command::Up, "", "", true},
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

INSTANTIATE_TEST_SUITE_P(
    Cases, Summary,
    ::testing::Values(SummaryCase {R"(["/w/a.wad"] ["/w/b.wad"])", "File(s):  a.wad b.wad"},
                      SummaryCase {R"("/w/a.wad" "/w/b.wad")", "No files selected"},
                      SummaryCase {"", "No files selected"},
                      SummaryCase {R"("/d/e1.wad" ["/Doom/maps/e1.wad"] "/x.wad")", "File(s):  e1.wad"},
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
    EXPECT_EQ(texts(form->wadlist[0]), (std::vector<std::string> {"\"/w/a.wad\"", "/w/b.wad", "\"/w/A.wad\"",
                                                                   "\"/w/b.wad\"", "\"/w/c.deh\""}));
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

// Catches a drop that reorders, skips no duplicate (also one repeated within the drop), or names
// the skipped files in more than one message.
TEST_F(FileLists, DropAppendsNewFilesInOrderAndNamesTheDuplicates)
{
    fill(form->wadlist[0], R"(["/w/a.wad"] /w/b.wad)");
    dropFiles(*form, 0, {"/w/c.wad", "/w/a.wad", "/w/b.wad", "/w/d.wad", "/w/c.wad"});
    EXPECT_EQ(show(form->wadlist[0]), R"(["/w/a.wad"] /w/b.wad "/w/c.wad" "/w/b.wad" "/w/d.wad")");
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt,
              "You've already selected these files, so they were not added again:\r/w/a.wad\r/w/c.wad");
    EXPECT_EQ(services.messages[0].style, vbOKOnly);
    EXPECT_EQ(form->wadlist[0].ToolTipText, "File(s):  a.wad");
    EXPECT_EQ(form->wadlist[1].ListCount(), 0);

    services.messages.clear();
    dropFiles(*form, 1, {"/w/a.wad"});
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(texts(form->wadlist[1]), (std::vector<std::string> {"\"/w/a.wad\""}));
}

// Catches a set that misses a duplicate or takes a new file for one when many texts share its
// slots, and a message that grows with the number of files skipped.
TEST_F(FileLists, DropTellsEveryDuplicateInALongDrop)
{
    std::vector<std::string> paths;
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string path = "/w/" + std::to_string(i) + ".wad";
        paths.push_back(path);
        if (i % 2 == 0)
            form->wadlist[0].AddItem("\"" + path + "\"");
    }
    for (int i = 0; i < 1000; i += 2)
        expected.push_back("\"/w/" + std::to_string(i) + ".wad\"");
    for (int i = 1; i < 1000; i += 2)
        expected.push_back("\"/w/" + std::to_string(i) + ".wad\"");
    paths.push_back("/w/1.wad");
    dropFiles(*form, 0, paths);
    EXPECT_EQ(texts(form->wadlist[0]), expected);
    ASSERT_EQ(services.messages.size(), 1u);
    const std::string& prompt = services.messages[0].prompt;
    EXPECT_EQ(prompt.substr(0, prompt.find('\r', prompt.find('\r') + 1)),
              "You've already selected these files, so they were not added again:\r/w/0.wad");
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\r'), 21);
    EXPECT_TRUE(prompt.ends_with("\r/w/38.wad\r... and 481 more."));
}

// Catches a drop onto a nearly full list that throws, grows past 32,767 or hides the files left out.
TEST_F(FileLists, DropOntoAFullListNamesWhatDidNotFit)
{
    for (int i = 0; i < kMaxListEntries - 1; ++i)
        form->wadlist[1].AddItem(std::to_string(i));
    dropFiles(*form, 1, {"/w/a.deh", "/w/b.deh", "/w/c.deh"});
    EXPECT_EQ(form->wadlist[1].ListCount(), kMaxListEntries);
    EXPECT_EQ(form->wadlist[1].List(kMaxListEntries - 1), "\"/w/a.deh\"");
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].prompt,
              "The list is full (32,767 entries), so these files were not added:\r/w/b.deh\r/w/c.deh");
}

} // namespace kw::test
