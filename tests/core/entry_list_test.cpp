#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "window/entry_list.h"

namespace kw::test {
namespace {

using Model = std::vector<std::pair<std::string, bool>>;

testing::AssertionResult sameEntries(const EntryList& list, const Model& model)
{
    if (list.size() != model.size())
        return testing::AssertionFailure() << "size " << list.size() << ", expected " << model.size();
    size_t selected = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        if (list[i].text != model[i].first || list[i].selected != model[i].second)
            return testing::AssertionFailure() << "entry " << i << " is \"" << list[i].text << "\" " << list[i].selected
                                               << ", expected \"" << model[i].first << "\" " << model[i].second;
        selected += model[i].second ? 1 : 0;
    }
    if (list.selectedCount() != selected)
        return testing::AssertionFailure() << "selected count " << list.selectedCount() << ", expected " << selected;
    // A pass over the list reads what indexing reads.
    size_t i = 0;
    for (const EntryList::Entry entry : list) {
        if (i >= model.size() || entry.text != model[i].first || entry.selected != model[i].second)
            return testing::AssertionFailure() << "the pass reads entry " << i << " as \"" << entry.text << "\"";
        ++i;
    }
    if (i != model.size())
        return testing::AssertionFailure() << "the pass ends after " << i << " entries";
    std::vector<std::string_view> visited;
    list.forEachSelected([&visited](std::string_view text) { visited.push_back(text); });
    std::vector<std::string_view> expected;
    for (const auto& [text, isSelected] : model) {
        if (isSelected)
            expected.emplace_back(text);
    }
    if (visited != expected)
        return testing::AssertionFailure()
               << "the selected texts visited differ (" << visited.size() << " of " << expected.size() << ")";
    return testing::AssertionSuccess();
}

// Catches a text read from the wrong buffer or offset (shared bytes against the list's own), by
// index, by a pass or by the visit of the selected ones, a flag lost in a swap, a move or a
// removal, a wrong selected count, a text found that is not there or missed, and texts moved
// wrongly when the own buffer is rebuilt: thousands of commands against a plain vector doing the same.
TEST(EntryList, EveryCommandKeepsTextsFlagsAndCountAsAPlainVectorWould)
{
    std::string file;
    std::vector<std::pair<size_t, size_t>> lines;
    for (int i = 0; i < 200; ++i) {
        const std::string text = "\"/maps/shared " + std::to_string(i) + ".wad\"";
        lines.emplace_back(file.size(), text.size());
        file += text + "\r\n";
    }
    const SharedText shared = SharedText::of(file);
    EntryList list(shared);
    Model model;
    for (const auto& [offset, length] : lines) {
        list.appendShared(shared.view().substr(offset, length));
        model.emplace_back(std::string(shared.view().substr(offset, length)), false);
    }
    ASSERT_TRUE(sameEntries(list, model));

    std::mt19937 random(20261222);
    const auto below = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // Long texts, so that the own buffer passes the size where it is rebuilt many times over.
    const auto newText = [&](int step) { return std::string(1000 + below(3000), static_cast<char>('a' + step % 26)); };
    for (int step = 0; step < 6000; ++step) {
        const size_t command = below(10);
        if (model.empty() || command == 0) {
            const std::string text = newText(step);
            const bool selected = below(2) == 0;
            list.push_back(text, selected);
            model.emplace_back(text, selected);
        } else if (command == 1 || command == 2) {
            const size_t i = below(model.size());
            const bool selected = !model[i].second;
            EXPECT_TRUE(list.setSelected(i, selected));
            EXPECT_FALSE(list.setSelected(i, selected));
            model[i].second = selected;
        } else if (command == 3) {
            const size_t a = below(model.size());
            const size_t b = below(model.size());
            list.swap(a, b);
            std::swap(model[a], model[b]);
        } else if (command == 4) {
            const size_t i = below(model.size());
            const std::string text = newText(step);
            list.setText(i, text);
            model[i].first = text;
        } else if (command == 5) {
            const size_t i = below(model.size());
            list.erase(i);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (command == 6 && below(20) == 0) {
            std::erase_if(model, [](const auto& entry) { return entry.second; });
            list.removeSelected();
        } else if (command == 7) {
            size_t moves = 0;
            if (below(2) == 0) {
                for (size_t i = 1; i < model.size(); ++i) {
                    if (model[i].second) {
                        std::swap(model[i], model[i - 1]);
                        ++moves;
                    }
                }
                EXPECT_EQ(list.moveSelectedUp(), moves);
            } else {
                for (size_t i = model.size() - 1; i-- > 0;) {
                    if (model[i].second) {
                        std::swap(model[i], model[i + 1]);
                        ++moves;
                    }
                }
                EXPECT_EQ(list.moveSelectedDown(), moves);
            }
        } else if (command == 8) {
            const std::string& present = model[below(model.size())].first;
            EXPECT_TRUE(list.contains(present));
            std::string absent = present;
            absent[below(absent.size())] ^= 1;
            const bool inModel =
                std::any_of(model.begin(), model.end(), [&](const auto& entry) { return entry.first == absent; });
            EXPECT_EQ(list.contains(absent), inModel);
        } else {
            const std::string text = newText(step);
            list.push_back(text);
            model.emplace_back(text, false);
        }
        ASSERT_TRUE(sameEntries(list, model)) << "after step " << step << ", command " << command;
    }

    list.clear();
    EXPECT_TRUE(sameEntries(list, {}));
    list.push_back("after clear", true);
    EXPECT_TRUE(sameEntries(list, {{"after clear", true}}));
}

// Catches a duplicate check that trusts the last bytes alone, reads past a short text, skips the
// shared bytes or the list's own, or takes a longer or shorter text that begins alike for a match.
TEST(EntryList, ContainsOnlyTheWholeSameText)
{
    const SharedText shared = SharedText::of("\"/maps/a/e1.wad\"\r\n");
    EntryList list(shared);
    list.appendShared(shared.view().substr(0, 16));
    for (const char* own : {"\"/maps/b/e1.wad\"", "ab", "", "\"/maps/a/e1.wad\" x"})
        list.push_back(own);
    struct Case {
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {.text = "\"/maps/a/e1.wad\"", .found = true},  // in the shared bytes
        {.text = "\"/maps/b/e1.wad\"", .found = true},  // in the list's own
        {.text = "\"/maps/c/e1.wad\"", .found = false}, // same length and same last eight bytes
        {.text = "\"/maps/a/e2.wad\"", .found = false},
        {.text = "\"/maps/a/e1.wad", .found = false},
        {.text = "ab", .found = true},
        {.text = "ac", .found = false},
        {.text = "a", .found = false},
        {.text = "", .found = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(list.contains(c.text), c.found);
    }
    list.erase(3); // the empty text
    EXPECT_FALSE(list.contains(""));
}

} // namespace
} // namespace kw::test
