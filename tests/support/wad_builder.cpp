/*
 * Collects lumps in order and turns them into the bytes of a WAD in one pass. Data and directory
 * grow side by side while a running offset tells each entry where its lump starts; the header
 * comes last because it needs the final offset. Building changes nothing, so more lumps can be
 * added afterwards.
 */
#include "wad_builder.h"

namespace kw::test {

WadBuilder& WadBuilder::lump(std::string_view name, std::string bytes)
{
    lumps_.push_back({std::string(name), std::move(bytes)});
    return *this;
}

WadBuilder& WadBuilder::classicMap(std::string_view marker)
{
    lump(marker);
    for (const char* name :
         {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"})
        lump(name, std::string(10, '\x01'));
    return *this;
}

WadBuilder& WadBuilder::textMap(std::string_view marker)
{
    return lump(marker)
        .lump("TEXTMAP", "namespace = \"zdoom\";\n")
        .lump("ZNODES", std::string(8, '\x02'))
        .lump("ENDMAP");
}

std::string WadBuilder::bytes() const
{
    std::string data;
    std::string directory;
    // The header takes 12 bytes: magic, count and directory offset, 4 each. A single lump of 10
    // bytes starts at 12 and puts the directory at 22.
    uint32_t offset = 12;
    for (const Lump& lump : lumps_) {
        directory += wadEntry(offset, static_cast<uint32_t>(lump.bytes.size()), lump.name);
        data += lump.bytes;
        offset += static_cast<uint32_t>(lump.bytes.size());
    }
    return wadHeader(magic_, static_cast<uint32_t>(lumps_.size()), offset) + data + directory;
}

std::string littleEndian(uint32_t value)
{
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string wadHeader(std::string_view magic, uint32_t count, uint32_t directoryOffset)
{
    // The magic is neither padded nor cut, so it must be 4 characters long for the offsets to
    // hold.
    return std::string(magic) + littleEndian(count) + littleEndian(directoryOffset);
}

std::string wadEntry(uint32_t offset, uint32_t size, std::string_view name)
{
    std::string padded(name.substr(0, 8));
    padded.resize(8, '\0');
    return littleEndian(offset) + littleEndian(size) + padded;
}

} // namespace kw::test
