#pragma once

#include <string>
#include <string_view>

namespace kw {

// Paths as text, split at their last '/' and joined with one '/'. Nothing here touches a file.

// The folder part of a path: the text before its last '/', "/" for a name at the root, empty when
// the path holds no '/'.
std::string_view folderOfPath(std::string_view path);

// The name part of a path: the text after its last '/', the whole text when it holds none.
std::string_view nameOfPath(std::string_view path);

// A name in a folder: the folder, '/', the name, without doubling a '/' the folder ends with. An
// empty folder gives the name as it stands.
std::string joinPath(std::string_view folder, std::string_view name);

// A path as it is reached from a folder: a relative one inside the folder; an absolute or empty
// path, or any path from no folder, as it stands.
std::string pathFrom(std::string_view folder, std::string_view path);

// The stored-path form that the fields, the lists and the files keep: the path in double quotes.
std::string storedPath(std::string_view path);
// Whether a text is in stored-path form: a double quote at each end.
bool isStoredPath(std::string_view text);
// The path a stored path holds, without its quotes; any other text as it stands.
std::string_view unquotedPath(std::string_view text);

} // namespace kw
