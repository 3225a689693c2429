#include <memory>
#include <random>
#include <string>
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
            return testing::AssertionFailure() << "entry " << i << " is \"" << list[i].text << "\" "
                                               << list[i].selected << ", expected \"" << model[i].first << "\" "
                                               << model[i].second;
        selected += model[i].second ? 1 : 0;
    }
    if (list.selectedCount() != selected)
        return testing::AssertionFailure() << "selected count " << list.selectedCount() << ", expected " << selected;
    return testing::AssertionSuccess();
}

// Catches a text read from the wrong buffer or offset (shared bytes against the list's own), a
// flag lost in a swap or a removal, a wrong selected count, and texts moved wrongly when the own
// buffer is rebuilt: thousands of commands against a plain vector doing the same.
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
        const size_t command = below(8);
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

} // namespace
} // namespace kw::test
