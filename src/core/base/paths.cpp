#include "paths.h"

#include <cstring>

namespace kw {

std::string_view folderOfPath(std::string_view path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view nameOfPath(std::string_view path)
{
    // memrchr reads the path a word at a time from its end; rfind is a loop over single bytes,
    // whose speed on a long list's summary swung by a third with where the code happened to lie.
    if (path.empty())
        return path;
    const void* slash = ::memrchr(path.data(), '/', path.size());
    if (slash == nullptr)
        return path;
    return path.substr(static_cast<size_t>(static_cast<const char*>(slash) - path.data()) + 1);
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
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

std::string_view unquotedPath(std::string_view text)
{
    return isStoredPath(text) ? text.substr(1, text.size() - 2) : text;
}

} // namespace kw
