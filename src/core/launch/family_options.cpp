// Each port family's options for the map, the skill and the save folder.
#include "family_options.h"

#include <algorithm>
#include <array>

#include "batch_line.h"
#include "storage/text_file.h"

namespace kw {
namespace {

constexpr std::string_view kWarp = "-warp";
constexpr std::string_view kConsoleMap = "+map";

constexpr std::array<std::string_view, kHighestSkill> kSkillNames = {"I'm too young to die", "Hey, not too rough",
                                                                     "Hurt me plenty", "Ultra-Violence", "Nightmare!"};

bool holdsWord(const std::vector<WordSpan>& words, std::string_view option)
{
    return std::any_of(words.begin(), words.end(),
                       [option](const WordSpan& span) { return equalsIgnoringCase(span.word, option); });
}

// A marker that a console command takes as one map's name and nothing more: a ';' would end the
// command there and a quote or a space would split it.
bool isConsoleName(std::string_view marker)
{
    return !marker.empty() && std::all_of(marker.begin(), marker.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The title of a block of maps by its first and last markers.
std::string blockTitle(const std::vector<GameMap>& maps, size_t first, size_t count)
{
    if (count == 1)
        return maps[first].marker;
    return maps[first].marker + " \u2013 " + maps[first + count - 1].marker;
}

} // namespace

FamilyOptions familyOptions(PortFamily family)
{
    switch (family) {
    // chocolate-doom 3.0.0 and crispy-doom 5.12.0: "-savedir <directory>" in their manual pages.
    case PortFamily::Chocolate:
    case PortFamily::Crispy:
        return {.map = MapOption::Warp, .skill = "-skill", .saveFolder = "-savedir"};
    // woof 10.5.1: "-save <directory>"; dsda-doom 0.25.6: "-save savedir".
    case PortFamily::Woof:
    case PortFamily::Dsda:
        return {.map = MapOption::Warp, .skill = "-skill", .saveFolder = "-save"};
    case PortFamily::ZDoom:
        return {.map = MapOption::Console, .skill = "-skill", .saveFolder = "-savedir"};
    case PortFamily::Other:
        break;
    }
    return {.map = MapOption::Warp, .skill = "-skill", .saveFolder = {}};
}

std::string_view skillName(int skill)
{
    if (skill < 1 || skill > kHighestSkill)
        return {};
    return kSkillNames[static_cast<size_t>(skill - 1)];
}

MapStart mapStart(PortFamily family, std::string_view portName, const GameMap& map, int skill,
                  std::string_view parameters)
{
    const FamilyOptions options = familyOptions(family);
    const std::string port(portName.empty() ? std::string_view("The port") : portName);
    MapStart start;
    if (options.map == MapOption::Warp) {
        if (map.form == MapForm::Named) {
            start.unreachable = port + " starts a map by its number (-warp), and " + map.marker +
                                " has none: a port of the ZDoom family starts it by its name.";
            return start;
        }
        start.options.emplace_back(kWarp);
        if (map.form == MapForm::Episode)
            start.options.push_back(std::to_string(map.episode));
        start.options.push_back(std::to_string(map.number));
    } else {
        if (!isConsoleName(map.marker)) {
            start.unreachable = "The marker " + map.marker + " holds a character that the console of " + port +
                                " would read as more than a map's name.";
            return start;
        }
        start.options.emplace_back(kConsoleMap);
        start.options.push_back(map.marker);
    }

    const std::vector<WordSpan> words = wordSpans(parameters);
    for (const std::string_view given : {kWarp, kConsoleMap}) {
        if ((given == kWarp || options.map == MapOption::Console) && holdsWord(words, given)) {
            start.options.clear();
            start.unreachable = "The Additional Parameters hold " + std::string(given) + " already, so " + port +
                                " would be told two maps: remove it there to start at another.";
            return start;
        }
    }
    if (skill >= 1 && skill <= kHighestSkill) {
        if (holdsWord(words, options.skill)) {
            start.options.clear();
            start.unreachable = "The Additional Parameters hold " + std::string(options.skill) + " already, so " +
                                port + " would be told two skills: remove it there, or choose \"" +
                                std::string(kPortsDefaultSkill) + "\" under Skill.";
            return start;
        }
        start.options.emplace_back(options.skill);
        start.options.push_back(std::to_string(skill));
    }
    return start;
}

std::vector<MapGroup> mapGroups(const std::vector<GameMap>& maps)
{
    if (maps.size() <= kMapsInOneMenu)
        return {{.title = {}, .first = 0, .count = maps.size()}};
    std::vector<MapGroup> groups;
    for (size_t i = 0; i < maps.size();) {
        const bool episode = maps[i].form == MapForm::Episode;
        size_t end = i;
        while (end < maps.size() &&
               (episode ? maps[end].form == MapForm::Episode && maps[end].episode == maps[i].episode
                        : maps[end].form != MapForm::Episode))
            ++end;
        for (size_t first = i; first < end; first += kMapsInOneMenu) {
            const size_t count = std::min(kMapsInOneMenu, end - first);
            std::string title;
            if (episode) {
                title = "Episode " + std::to_string(maps[i].episode);
                if (end - i > kMapsInOneMenu)
                    title += ", " + blockTitle(maps, first, count);
            } else {
                title = blockTitle(maps, first, count);
            }
            groups.push_back({.title = std::move(title), .first = first, .count = count});
        }
        i = end;
    }
    return groups;
}

std::string mapCaption(const GameMap& map)
{
    return map.name.empty() ? map.marker : map.marker + "  " + map.name;
}

std::string saveFolderText(std::string_view option, std::string_view folder)
{
    std::string text(option);
    text += " \"";
    text += folder;
    text += '"';
    return text;
}

std::optional<TextRange> findSaveFolder(std::string_view parameters, std::string_view option, std::string_view folder)
{
    const std::vector<WordSpan> words = wordSpans(parameters);
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (equalsIgnoringCase(words[i].word, option) && words[i + 1].word == folder)
            return TextRange {.begin = words[i].begin, .end = words[i + 1].end};
    }
    return std::nullopt;
}

bool endsInQuotes(std::string_view parameters)
{
    return std::count(parameters.begin(), parameters.end(), '"') % 2 != 0;
}

std::string withSaveFolder(std::string_view parameters, std::string_view option, std::string_view folder)
{
    std::string text(parameters);
    if (!text.empty())
        text += ' ';
    text += saveFolderText(option, folder);
    return text;
}

std::string withoutSaveFolder(std::string_view parameters, std::string_view option, std::string_view folder)
{
    const std::optional<TextRange> found = findSaveFolder(parameters, option, folder);
    if (!found)
        return std::string(parameters);
    size_t begin = found->begin;
    size_t end = found->end;
    if (begin > 0 && isBlank(parameters[begin - 1]))
        --begin;
    else if (end < parameters.size() && isBlank(parameters[end]))
        ++end;
    std::string text(parameters.substr(0, begin));
    text += parameters.substr(end);
    return text;
}

} // namespace kw
