#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// U+FFFD, shown in place of bytes that are not UTF-8 text.
inline constexpr std::string_view kUtf8Replacement = "\xef\xbf\xbd";

// The length of the valid UTF-8 sequence at the start of text: 0 when its first byte begins none
// (a stray continuation byte, an overlong form, a surrogate or a code point past U+10FFFF).
size_t utf8Length(std::string_view text);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view text);

} // namespace kw
