/*
 * Formats an int as space-padded decimal text and parses such text back, the parser within 16 bits
 * only.
 */
#include "padded_number.h"

namespace kw {

std::string paddedNumber(int value)
{
    // Widened to long first, since negating the lowest int would overflow.
    if (value < 0)
        return "-" + std::to_string(-static_cast<long>(value)) + " ";
    return " " + std::to_string(value) + " ";
}

std::optional<int16_t> parsePaddedNumber(std::string_view line)
{
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    const size_t last = line.find_last_not_of(' ');
    std::string_view text = line.substr(first, last - first + 1);
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Stops a long run of digits before value can overflow; 32768 passes here for "-32768",
        // and the last check refuses it without the sign.
        if (value > 32768)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<int16_t>(value);
}

} // namespace kw
