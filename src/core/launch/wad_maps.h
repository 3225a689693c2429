#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// The maps a game will have, read from the lump directories of the project's WADs.

// How a map's marker names it, which is how a port is told to start at it.
enum class MapForm {
    Episode,  // ExMy: episode x, map y
    Numbered, // MAPxx: map xx
    Named,    // any other marker followed by map lumps, reached by its name alone
};

// Where a map's shown name comes from, the later in this list the stronger.
enum class MapNameSource { None, DeHackEd, Mapinfo, Umapinfo };

struct GameMap {
    // The marker lump's name in upper case, as a port is told it: "E1M1", "MAP07", "START".
    std::string marker;
    MapForm form = MapForm::Named;
    int episode = 0; // ExMy: x; otherwise 0
    int number = 0;  // ExMy: y; MAPxx: xx; otherwise 0
    // The name shown beside the marker (without a label of its own that repeats one: see
    // shownMapName); empty when the project names the map nowhere.
    std::string name;
    MapNameSource nameSource = MapNameSource::None;
    // The file that provides the map: the last in load order that holds it, as its path was given.
    std::string file;

    bool operator==(const GameMap&) const = default;
};

// A file that gives nothing to the list, and why, in a sentence: missing, not a WAD, damaged.
struct SkippedFile {
    std::string file;
    std::string reason;

    bool operator==(const SkippedFile&) const = default;
};

struct ProjectMaps {
    // In game order: each form together, in the order the forms first appear in the files (the
    // IWAD's first); ExMy by episode and map, MAPxx by number, other markers in load order.
    std::vector<GameMap> maps;
    // In load order.
    std::vector<SkippedFile> skipped;
};

// The project's files in the order the port loads them: the IWAD, the PWADs, then the DeHackEd
// patches. Paths as the port finds them, without stored-path quotes; an empty path is none.
struct MapFiles {
    std::string iwad;
    std::vector<std::string> pwads;
    std::vector<std::string> patches;
};

// A WAD whose directory claims more entries than this is damaged: the largest real ones hold a
// few tens of thousands.
inline constexpr int64_t kLargestWadDirectory = 1'000'000;
// A name lump or patch larger than this is damaged: real ones hold a few hundred KiB at most.
inline constexpr uint64_t kLargestNameText = 16ULL << 20;

// One of the project's files as the reader sees it: its size, and the bytes it is asked for.
class GameFileBytes {
public:
    virtual ~GameFileBytes() = default;
    virtual uint64_t size() const = 0;
    // The size bytes at offset, which lie within size(). Throws VbError when they can't be read.
    virtual std::string read(uint64_t offset, size_t size) = 0;
};

// Opens a file by its path. Throws VbError when it can't be opened.
using OpenGameFile = std::function<std::unique_ptr<GameFileBytes>(const std::string& path)>;

// The maps the project's files give the game. Of each WAD only the 12-byte header, the directory
// and its name lumps are read (UMAPINFO, MAPINFO or else ZMAPINFO, DEHACKED), and each patch whole.
// A map that a later file has again is listed once, with that file. Its name comes from the
// strongest source that names it (UMAPINFO over MAPINFO over DeHackEd, whatever the files' order:
// woof shows an earlier PWAD's UMAPINFO name over a later one's DEHACKED), and within a source from
// the last file. The patches come after the WADs' DEHACKED lumps, as the project lists them last
// and dsda-doom applies them; woof and crispy-doom apply a PWAD's lump after the patches, and
// chocolate-doom reads no PWAD's lump at all, so where a lump and a patch both name a map the
// port's own name may differ. The DeHackEd strings are HUSTR_ExMy (E1-E4, M1-M9) and HUSTR_1 to
// HUSTR_32, PHUSTR_n and THUSTR_n instead for an IWAD named plutonia.wad or tnt.wad, as the ports
// tell those games apart. A missing, short or damaged file is skipped and named; this never throws
// for a file's fault.
ProjectMaps listMaps(const MapFiles& files, const OpenGameFile& open);

// The same for the files on disk, read with pread at the offsets wanted; a file that is not a
// regular file (a folder, a FIFO) is skipped.
ProjectMaps listMaps(const MapFiles& files);

// Bytes in memory as a file, for the tests and the fuzz target.
std::unique_ptr<GameFileBytes> gameFileOf(std::string bytes);

} // namespace kw
