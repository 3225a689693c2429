#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kw {

// Bytes that several owners point into, such as the text of a file read that the lists loaded from
// it keep: they stay while any owner does.
struct SharedText {
    std::shared_ptr<const char> bytes;
    size_t size = 0;

    std::string_view view() const { return {bytes.get(), size}; }

    // Takes the text over without a copy.
    static SharedText of(std::string text)
    {
        auto owner = std::make_shared<const std::string>(std::move(text));
        return {std::shared_ptr<const char>(owner, owner->data()), owner->size()};
    }
};

} // namespace kw
