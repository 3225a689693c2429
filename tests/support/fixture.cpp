/*
 * Gives tests a private folder on disk, whole-file reading and writing, and text shapes to compare
 * results with. A TempDir owns its folder from constructor to destructor, so what a test puts
 * there needs no cleanup of its own. The file helpers report no errors: a failed read or write
 * shows only in the bytes.
 */
#include "fixture.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kw::test {

TempDir::TempDir(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp writes over the six X in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Without owner access to the folder its contents could not be removed, so that comes back
    // first. Errors are dropped, as a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool fileExists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

std::string caseName(const std::string& description)
{
    std::string name = description;
    // isalnum is undefined for a negative char, hence the cast. "a b-1" and "a-b 1" both become
    // "a_b_1".
    for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

std::string crlf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

std::vector<std::string> projectHeader(const std::string& now)
{
    return {";Last modified " + now,
            "Version  2. 7. 0",
            ";The way the comments are arranged show EXACTLY",
            ";how the entries must be in order for Kestrune Wadbrook",
            ";to read them correctly.",
            ";Additional Parameters"};
}

std::vector<std::string> texts(const ListBox& list)
{
    std::vector<std::string> out;
    for (const auto& entry : list.entries())
        out.emplace_back(entry.text);
    return out;
}

} // namespace kw::test
