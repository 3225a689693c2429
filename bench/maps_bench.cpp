// The maps of a project as the "Play from" menu opens: an IWAD the size of freedoom2.wad and 50
// PWADs of 32 maps each, named in UMAPINFO, MAPINFO and DEHACKED lumps, and two patches, from a
// warm cache.
#include <benchmark/benchmark.h>

#include "launch/wad_maps.h"
#include "support/fixture.h"
#include "support/wad_builder.h"

namespace kw::test {
namespace {

constexpr const char* kFreedoom2 = "/usr/share/games/doom/freedoom2.wad";

std::string mapNumber(int map)
{
    return (map < 10 ? "0" : "") + std::to_string(map);
}

// A megawad's directory: 32 maps in the classic form, the names of each in all three sources, and
// the textures, sprites and sounds that make up most of its lumps.
std::string megawad(int index)
{
    WadBuilder wad;
    std::string umapinfo;
    std::string mapinfo;
    std::string dehacked = "Patch File for DeHackEd v3.0\n\n[STRINGS]\n";
    for (int map = 1; map <= 32; ++map) {
        const std::string marker = "MAP" + mapNumber(map);
        wad.classicMap(marker);
        const std::string name = "Pack " + std::to_string(index) + " level " + std::to_string(map);
        umapinfo += "map " + marker + "\n{\n  levelname = \"" + name + "\"\n  music = \"D_RUNNIN\"\n}\n\n";
        mapinfo += "map " + marker + " \"" + name + "\"\n{\n  next = \"MAP" + mapNumber(map % 32 + 1) + "\"\n}\n";
        dehacked += "HUSTR_" + std::to_string(map) + " = " + marker + ": " + name + "\n";
    }
    wad.lump("UMAPINFO", umapinfo).lump("MAPINFO", mapinfo).lump("DEHACKED", dehacked);
    for (int lump = 0; lump < 600; ++lump)
        wad.lump("LUMP" + std::to_string(lump), std::string(64, 'x'));
    return wad.bytes();
}

// An IWAD of freedoom2.wad's shape: 32 maps, 3,297 other lumps and a DEHACKED lump of 20 KB.
std::string iwadOfFreedoomsShape()
{
    WadBuilder wad("IWAD");
    for (int map = 1; map <= 32; ++map)
        wad.classicMap("MAP" + mapNumber(map));
    std::string dehacked = "Patch File for DeHackEd v3.0\n\n[STRINGS]\n";
    while (dehacked.size() < 20000)
        dehacked += "HUSTR_" + std::to_string(dehacked.size() % 32 + 1) + " = MAP01: A level of the IWAD\n";
    wad.lump("DEHACKED", dehacked);
    for (int lump = 0; lump < 3297; ++lump)
        wad.lump("L" + std::to_string(lump), std::string(1024, 'x'));
    return wad.bytes();
}

void listMapsOf(benchmark::State& state, const std::string& iwad, const TempDir& dir)
{
    MapFiles files;
    files.iwad = iwad;
    for (int i = 0; i < 50; ++i) {
        files.pwads.push_back(dir.file("megawad " + std::to_string(i) + ".wad"));
        writeBytes(files.pwads.back(), megawad(i));
    }
    for (int i = 0; i < 2; ++i) {
        files.patches.push_back(dir.file("fix " + std::to_string(i) + ".deh"));
        writeBytes(files.patches.back(), "Patch File for DeHackEd v3.0\n\n[STRINGS]\nHUSTR_7 = MAP07: Patched\n");
    }
    size_t maps = 0;
    for (auto _ : state) {
        const ProjectMaps result = listMaps(files);
        maps = result.maps.size();
        if (!result.skipped.empty())
            state.SkipWithError(result.skipped.front().reason.c_str());
    }
    state.counters["maps"] = static_cast<double>(maps);
}

void BM_ListMapsFreedoom2And50Pwads(benchmark::State& state)
{
    if (!fileExists(kFreedoom2)) {
        state.SkipWithError("freedoom2.wad is not installed");
        return;
    }
    TempDir dir;
    listMapsOf(state, kFreedoom2, dir);
}
BENCHMARK(BM_ListMapsFreedoom2And50Pwads)->Unit(benchmark::kMillisecond);

void BM_ListMapsIwadOfItsShapeAnd50Pwads(benchmark::State& state)
{
    TempDir dir;
    const std::string iwad = dir.file("generated.wad");
    writeBytes(iwad, iwadOfFreedoomsShape());
    listMapsOf(state, iwad, dir);
}
BENCHMARK(BM_ListMapsIwadOfItsShapeAnd50Pwads)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kw::test
