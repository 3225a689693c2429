// The maps a game will have, from the lump directories of the project's WADs.
#include "wad_maps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <utility>

#include "base/errors.h"
#include "base/paths.h"
#include "launch/map_names.h"
#include "storage/text_file.h"

namespace kw {
namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = 16;

// A file that gives nothing: why, in a sentence.
struct Skip {
    std::string reason;
};

struct Lump {
    std::string name; // up to its first NUL, in upper case
    uint32_t offset = 0;
    uint32_t size = 0;
};

uint32_t littleEndian32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

bool isPrintableName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// A lump's name as a reason shows it: its printable characters, '?' for any other byte.
std::string shownLumpName(std::string_view name)
{
    std::string shown(name);
    for (char& c : shown) {
        if (c <= ' ' || c >= 0x7F)
            c = '?';
    }
    return shown;
}

std::vector<Lump> directoryOf(GameFileBytes& file)
{
    const uint64_t fileSize = file.size();
    if (fileSize < kHeaderSize)
        throw Skip {"It is too short to be a WAD: it holds fewer than 12 bytes."};
    const std::string header = file.read(0, kHeaderSize);
    const std::string_view magic = std::string_view(header).substr(0, 4);
    if (magic != "IWAD" && magic != "PWAD")
        throw Skip {"It is not a WAD: it does not begin with IWAD or PWAD."};
    const uint32_t count = littleEndian32(header, 4);
    const uint32_t offset = littleEndian32(header, 8);
    if (count > kLargestWadDirectory)
        throw Skip {"Its directory claims " + std::to_string(count) +
                    " entries, more than 1,000,000: the file is damaged."};
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * kEntrySize > fileSize)
        throw Skip {"Its directory lies past the end of the file: the file is damaged or cut short."};
    const std::string directory = file.read(offset, count * kEntrySize);
    std::vector<Lump> lumps(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view entry = std::string_view(directory).substr(i * kEntrySize, kEntrySize);
        Lump& lump = lumps[i];
        lump.offset = littleEndian32(entry, 0);
        lump.size = littleEndian32(entry, 4);
        const std::string_view name = entry.substr(8, 8);
        lump.name.assign(name.substr(0, name.find('\0')));
        for (char& c : lump.name) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        // A marker's offset means nothing: only a lump with bytes must lie within the file.
        if (lump.size > 0 && static_cast<uint64_t>(lump.offset) + lump.size > fileSize)
            throw Skip {"Its lump " + shownLumpName(lump.name) +
                        " lies past the end of the file: the file is damaged or cut short."};
    }
    return lumps;
}

// The lumps of a map in the classic form, which follow its marker.
bool isClassicMapLump(std::string_view name)
{
    static constexpr std::string_view kNames[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",     "SSECTORS",
                                                  "NODES",  "SECTORS",  "REJECT",   "BLOCKMAP", "BEHAVIOR", "SCRIPTS"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The lump that makes the one before it a map's marker: the first lump of a classic map or of one
// in the text form (TEXTMAP up to ENDMAP).
bool startsMap(std::string_view name)
{
    return (isClassicMapLump(name) && name != "SCRIPTS") || name == "TEXTMAP";
}

// What one file gives, collected whole before any of it is taken: a file skipped partway gives
// nothing at all.
struct FileGives {
    std::vector<std::string> markers; // in directory order
    std::vector<MapNameText> umapinfo;
    std::vector<MapNameText> mapinfo;
    std::vector<std::pair<std::string, std::string>> dehacked;
};

void append(std::vector<MapNameText>& to, std::vector<MapNameText>&& names)
{
    to.insert(to.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
}

std::string nameText(GameFileBytes& file, const Lump& lump)
{
    if (lump.size > kLargestNameText)
        throw Skip {"Its " + lump.name + " lump is larger than 16 MiB, far more than any holds: the file is damaged."};
    // An empty lump's offset may lie anywhere: nothing is read of it.
    return lump.size == 0 ? std::string() : file.read(lump.offset, lump.size);
}

FileGives wadGives(GameFileBytes& file)
{
    const std::vector<Lump> lumps = directoryOf(file);
    FileGives gives;
    // The first ENDMAP at or after the last place looked from (the end when there is none), looked
    // for again only once passed: a directory of text maps that never end costs one pass.
    auto endmap = lumps.begin();
    for (size_t i = 0; i + 1 < lumps.size(); ++i) {
        const std::string& name = lumps[i].name;
        if (!isPrintableName(name) || isClassicMapLump(name) || name == "TEXTMAP" || name == "ENDMAP" ||
            !startsMap(lumps[i + 1].name))
            continue;
        gives.markers.push_back(name);
        if (lumps[i + 1].name == "TEXTMAP") {
            // Past the lumps of a map in the text form, whose names (ZNODES, DIALOGUE) are free.
            const auto from = lumps.begin() + static_cast<ptrdiff_t>(i) + 2;
            if (endmap < from)
                endmap = std::find_if(from, lumps.end(), [](const Lump& lump) { return lump.name == "ENDMAP"; });
            if (endmap != lumps.end())
                i = static_cast<size_t>(endmap - lumps.begin());
        }
    }
    // A file with a ZMAPINFO is read by it alone, as the ports that read both do.
    const bool hasZmapinfo =
        std::any_of(lumps.begin(), lumps.end(), [](const Lump& lump) { return lump.name == "ZMAPINFO"; });
    for (const Lump& lump : lumps) {
        if (lump.name == "UMAPINFO")
            append(gives.umapinfo, umapinfoNames(nameText(file, lump)));
        else if (lump.name == (hasZmapinfo ? "ZMAPINFO" : "MAPINFO"))
            append(gives.mapinfo, mapinfoNames(nameText(file, lump)));
        else if (lump.name == "DEHACKED") {
            auto strings = dehackedStrings(nameText(file, lump));
            gives.dehacked.insert(gives.dehacked.end(), std::make_move_iterator(strings.begin()),
                                  std::make_move_iterator(strings.end()));
        }
    }
    return gives;
}

FileGives patchGives(GameFileBytes& file)
{
    if (file.size() > kLargestNameText)
        throw Skip {"It is larger than 16 MiB, far more than any DeHackEd patch holds."};
    FileGives gives;
    gives.dehacked = dehackedStrings(file.read(0, static_cast<size_t>(file.size())));
    return gives;
}

// The number a run of digits spells (at most the 8 characters of a lump name), or -1 for none.
int numberOf(std::string_view digits)
{
    if (digits.empty() || digits.size() > 8 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// A map is in the ExMy or MAPxx form only when its marker is the name a port makes from the
// numbers it is given ("E%dM%d", "MAP%02d"): E01M1 or MAP001 is reached by its name alone.
GameMap mapOf(const std::string& marker, const std::string& file)
{
    GameMap map;
    map.marker = marker;
    map.file = file;
    const std::string_view name = marker;
    const size_t m = name.find('M', 1);
    if (name.substr(0, 3) == "MAP") {
        const int number = numberOf(name.substr(3));
        if (number >= 1 && marker == "MAP" + std::string(number < 10 ? "0" : "") + std::to_string(number)) {
            map.form = MapForm::Numbered;
            map.number = number;
        }
    } else if (name.front() == 'E' && m != std::string_view::npos) {
        const int episode = numberOf(name.substr(1, m - 1));
        const int number = numberOf(name.substr(m + 1));
        if (episode >= 1 && number >= 1 && marker == "E" + std::to_string(episode) + "M" + std::to_string(number)) {
            map.form = MapForm::Episode;
            map.episode = episode;
            map.number = number;
        }
    }
    return map;
}

// The DeHackEd string that names a map, by the ports' own table of level names; empty for a map
// the table has no entry for.
std::string dehackedKey(const GameMap& map, std::string_view numberedPrefix)
{
    if (map.form == MapForm::Episode && map.episode >= 1 && map.episode <= 4 && map.number >= 1 && map.number <= 9)
        return "HUSTR_E" + std::to_string(map.episode) + "M" + std::to_string(map.number);
    if (map.form == MapForm::Numbered && map.number >= 1 && map.number <= 32)
        return std::string(numberedPrefix) + std::to_string(map.number);
    return {};
}

// The maps of the files taken so far, and what names them.
class Listing {
public:
    void take(const std::string& file, FileGives&& gives)
    {
        for (const std::string& marker : gives.markers) {
            const auto [at, added] = index_.try_emplace(marker, maps_.size());
            if (added)
                maps_.push_back(mapOf(marker, file));
            else
                maps_[at->second].file = file;
        }
        for (MapNameText& name : gives.umapinfo)
            umapinfo_[name.marker] = std::move(name.text);
        for (MapNameText& name : gives.mapinfo)
            mapinfo_[name.marker] = std::move(name);
        for (auto& [key, value] : gives.dehacked)
            dehacked_[key] = std::move(value);
    }

    std::vector<GameMap> maps(std::string_view numberedPrefix) &&
    {
        for (GameMap& map : maps_)
            name(map, numberedPrefix);
        std::vector<MapForm> forms;
        for (const GameMap& map : maps_) {
            if (std::find(forms.begin(), forms.end(), map.form) == forms.end())
                forms.push_back(map.form);
        }
        const auto rank = [&forms](MapForm form) {
            return std::find(forms.begin(), forms.end(), form) - forms.begin();
        };
        std::stable_sort(maps_.begin(), maps_.end(), [&rank](const GameMap& a, const GameMap& b) {
            if (a.form != b.form)
                return rank(a.form) < rank(b.form);
            return std::pair(a.episode, a.number) < std::pair(b.episode, b.number);
        });
        return std::move(maps_);
    }

private:
    void name(GameMap& map, std::string_view numberedPrefix) const
    {
        if (const auto found = umapinfo_.find(map.marker); found != umapinfo_.end()) {
            setName(map, MapNameSource::Umapinfo, found->second);
            return;
        }
        if (const auto found = mapinfo_.find(map.marker); found != mapinfo_.end()) {
            if (!found->second.lookup) {
                setName(map, MapNameSource::Mapinfo, found->second.text);
                return;
            }
            // A looked-up name is found among the strings read; the game's own texts are not.
            if (const auto string = dehacked_.find(found->second.text); string != dehacked_.end()) {
                setName(map, MapNameSource::Mapinfo, string->second);
                return;
            }
        }
        if (const auto found = dehacked_.find(dehackedKey(map, numberedPrefix)); found != dehacked_.end())
            setName(map, MapNameSource::DeHackEd, found->second);
    }

    static void setName(GameMap& map, MapNameSource source, std::string_view text)
    {
        map.name = shownMapName(map.marker, text);
        map.nameSource = source;
    }

    std::vector<GameMap> maps_; // in the order of their first appearance
    std::unordered_map<std::string, size_t> index_;
    std::unordered_map<std::string, std::string> umapinfo_;
    std::unordered_map<std::string, MapNameText> mapinfo_;
    std::unordered_map<std::string, std::string> dehacked_;
};

// A file on disk, read where asked.
class DiskFile : public GameFileBytes {
public:
    DiskFile(int fd, uint64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
    ~DiskFile() override { ::close(fd_); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    uint64_t size() const override { return size_; }

    std::string read(uint64_t offset, size_t size) override
    {
        std::string bytes(size, '\0');
        size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw errorFromErrno(errno, path_);
            if (got == 0)
                throw VbError(errInvalidFormat, "It became shorter while it was read.", path_);
            done += static_cast<size_t>(got);
        }
        return bytes;
    }

private:
    int fd_;
    uint64_t size_;
    std::string path_;
};

std::unique_ptr<GameFileBytes> openDiskFile(const std::string& path)
{
    // Not blocking: a FIFO in the list would otherwise wait for a writer here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw errorFromErrno(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            throw VbError(errInvalidFormat, "It is a folder, not a file.", path);
        if (st.st_mode != 0)
            throw VbError(errInvalidFormat, "It is not a regular file.", path);
        throw errorFromErrno(err, path);
    }
    return std::make_unique<DiskFile>(fd, static_cast<uint64_t>(st.st_size), path);
}

class MemoryFile : public GameFileBytes {
public:
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    std::string read(uint64_t offset, size_t size) override
    {
        if (offset > bytes_.size() || size > bytes_.size() - offset)
            throw VbError(errInvalidFormat, "It became shorter while it was read.");
        return bytes_.substr(static_cast<size_t>(offset), size);
    }

private:
    std::string bytes_;
};

} // namespace

ProjectMaps listMaps(const MapFiles& files, const OpenGameFile& open)
{
    ProjectMaps result;
    Listing listing;
    const auto take = [&](const std::string& path, FileGives (*gives)(GameFileBytes&)) {
        if (path.empty())
            return;
        try {
            const std::unique_ptr<GameFileBytes> file = open(path);
            listing.take(path, gives(*file));
        } catch (const Skip& skip) {
            result.skipped.push_back({path, skip.reason});
        } catch (const VbError& error) {
            result.skipped.push_back({path, error.reason()});
        }
    };
    take(files.iwad, wadGives);
    for (const std::string& pwad : files.pwads)
        take(pwad, wadGives);
    for (const std::string& patch : files.patches)
        take(patch, patchGives);
    // Final Doom's two games name their maps with strings of their own.
    const std::string_view iwadName = nameOfPath(files.iwad);
    const std::string_view prefix = equalsIgnoringCase(iwadName, "plutonia.wad") ? "PHUSTR_"
                                    : equalsIgnoringCase(iwadName, "tnt.wad")    ? "THUSTR_"
                                                                                 : "HUSTR_";
    result.maps = std::move(listing).maps(prefix);
    return result;
}

ProjectMaps listMaps(const MapFiles& files)
{
    return listMaps(files, openDiskFile);
}

std::unique_ptr<GameFileBytes> gameFileOf(std::string bytes)
{
    return std::make_unique<MemoryFile>(std::move(bytes));
}

} // namespace kw
