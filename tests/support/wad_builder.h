#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw::test {

// A WAD built in memory: its lumps in the order added, each lump's bytes after the header and the
// directory after them, as the tools that make WADs write it.
class WadBuilder {
public:
    explicit WadBuilder(std::string_view magic = "PWAD") : magic_(magic) {}

    WadBuilder& lump(std::string_view name, std::string bytes = {});
    // A marker and the ten lumps of a map in the classic form, each with a few bytes.
    WadBuilder& classicMap(std::string_view marker);
    // A marker, TEXTMAP, ZNODES and ENDMAP: a map in the text form.
    WadBuilder& textMap(std::string_view marker);

    std::string bytes() const;

private:
    struct Lump {
        std::string name;
        std::string bytes;
    };
    std::string magic_;
    std::vector<Lump> lumps_;
};

// The four bytes of a number as a WAD holds it, least significant first.
std::string littleEndian(uint32_t value);

// A header: the magic, the number of lumps and the directory's offset.
std::string wadHeader(std::string_view magic, uint32_t count, uint32_t directoryOffset);

// A directory entry: the lump's offset, its size and its name padded with NULs to 8 bytes.
std::string wadEntry(uint32_t offset, uint32_t size, std::string_view name);

} // namespace kw::test
