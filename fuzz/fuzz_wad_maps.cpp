// A project's files as the map reader reads them: no crash, no hang, no read outside the file, and
// maps a menu can show. The input is one WAD; it is also read as a patch and as each name lump's text.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "launch/map_names.h"
#include "launch/wad_maps.h"

using namespace kw;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The bytes in memory, each read asked for checked to lie within them.
class CheckedFile : public GameFileBytes {
public:
    explicit CheckedFile(std::string_view bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    std::string read(uint64_t offset, size_t size) override
    {
        require(offset <= bytes_.size() && size <= bytes_.size() - offset);
        return std::string(bytes_.substr(static_cast<size_t>(offset), size));
    }

private:
    std::string_view bytes_;
};

// Valid UTF-8 with no control character and no space at either end, as a menu item shows it.
bool isShownText(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8Length(text.substr(i));
        if (length == 0 || static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)
            return false;
        i += length;
    }
    return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

void checkMaps(const ProjectMaps& result, const std::string& file)
{
    std::set<std::string> markers;
    for (const GameMap& map : result.maps) {
        require(!map.marker.empty() && map.marker.size() <= 8 && markers.insert(map.marker).second);
        require(std::all_of(map.marker.begin(), map.marker.end(),
                            [](char c) { return c > ' ' && c < 0x7F && !(c >= 'a' && c <= 'z'); }));
        require(isShownText(map.name) && map.name != map.marker);
        require(map.file == file);
        // The ExMy and MAPxx forms only where -warp reaches the marker by its numbers.
        if (map.form == MapForm::Numbered)
            require(map.episode == 0 && map.number >= 1 &&
                    map.marker == "MAP" + std::string(map.number < 10 ? "0" : "") + std::to_string(map.number));
        else if (map.form == MapForm::Episode)
            require(map.episode >= 1 && map.number >= 1 &&
                    map.marker == "E" + std::to_string(map.episode) + "M" + std::to_string(map.number));
        else
            require(map.episode == 0 && map.number == 0);
    }
    // A file skipped gives nothing.
    require(result.skipped.empty() || result.maps.empty());
    for (const SkippedFile& skipped : result.skipped)
        require(skipped.file == file && !skipped.reason.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const OpenGameFile open = [bytes](const std::string&) { return std::make_unique<CheckedFile>(bytes); };

    checkMaps(listMaps({"fuzz.wad", {}, {}}, open), "fuzz.wad");
    const ProjectMaps asPatch = listMaps({"", {}, {"fuzz.deh"}}, open);
    require(asPatch.maps.empty() && (asPatch.skipped.empty() || size > kLargestNameText));

    for (const MapNameText& name : umapinfoNames(bytes))
        require(!name.marker.empty() && !name.lookup);
    for (const MapNameText& name : mapinfoNames(bytes))
        require(!name.marker.empty());
    for (const auto& [key, value] : dehackedStrings(bytes))
        require(!key.empty() && key.find(' ') == std::string::npos);
    require(isShownText(shownMapName("MAP01", bytes)));
    return 0;
}
