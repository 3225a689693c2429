#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// A sign position (a space, or "-"), the decimal digits, one trailing space: 0 is " 0 ", -1 is "-1 ".
std::string paddedNumber(int value);

// Spaces around the number are ignored; what remains must be a decimal integer, "-" in front when
// negative, inside the 16-bit signed range. Anything else gives no value.
std::optional<int16_t> parsePaddedNumber(std::string_view line);

} // namespace kw
