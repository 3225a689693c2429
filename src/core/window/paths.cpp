/*
 * Splits and builds paths purely as text around '/', without asking the disk. The string_view
 * results point into the caller's text and must not outlive it.
 */
#include "paths.h"

namespace kw {

std::string_view folderOfPath(std::string_view path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // A slash at position 0 is the root itself and is kept: "/doom.wad" gives "/", not an empty
    // folder.
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view nameOfPath(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!folder.empty() && folder.back() != '/')
        path += '/';
    path.append(name);
    return path;
}

std::string pathFrom(std::string_view folder, std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return std::string(path);
    return joinPath(folder, path);
}

std::string storedPath(std::string_view path)
{
    std::string text;
    text.reserve(path.size() + 2);
    text += '"';
    text.append(path);
    text += '"';
    return text;
}

bool isStoredPath(std::string_view text)
{
    // A lone quote is both first and last character; the length test keeps it from counting as a
    // quoted path.
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

std::string_view unquotedPath(std::string_view text)
{
    return isStoredPath(text) ? text.substr(1, text.size() - 2) : text;
}

} // namespace kw
