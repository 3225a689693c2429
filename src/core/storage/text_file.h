#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// The largest settings file that is read: far past any real one (both lists of a project full of
// the longest paths come to about 270 MB), yet a file a user edited by mistake can't exhaust memory.
inline constexpr long long kLargestSettingsFile = 512LL << 20;

// Reads a whole file. Throws VbError 53 when it does not exist, another VbError otherwise (also
// when it is larger than kLargestSettingsFile, before any of it is read).
std::string readFile(const std::string& path);

// What a replaced file is for, beyond its bytes.
enum class FileKind {
    Settings, // only ever replaced as one step
    Script,   // executable wherever readable (under the umask); written in place where the folder
              // is locked but the file itself may be written
};

// The text as one line of a text file: each CR LF, CR or LF in it becomes a space, so a value
// pasted with line breaks can't split into lines that a reader takes for the next values. Text
// without a line break is given back as it is; otherwise the line is built in buffer.
std::string_view oneLine(std::string_view text, std::string& buffer);
// True when the text holds a CR or an LF: one pass, not a search of the pair at every byte.
bool holdsLineBreak(std::string_view text);

// Replaces the file with the bytes as one step: written to a temporary file in the same folder,
// flushed, then renamed over the old one, so a failure leaves the old file whole. A file the user
// may not write is refused, as writing it in place would be. A symbolic link is written through:
// the file it leads to is replaced and the link stays. Only a regular file (or none) is replaced:
// a folder, FIFO, device or socket there is refused before anything is created beside it. Run as
// root, the new file keeps the old one's owner and group. The temporary file is named "." + the
// file's name + ".kw-" + six letters or digits.
// Throws VbError naming the path and the system's reason.
void replaceFile(const std::string& path, std::string_view bytes, FileKind kind = FileKind::Settings);

// Keeps a copy of an existing file as path + ".bak", or, when that name is taken or can't be
// written, under the first free name of path + ".bak.1", ".bak.2", ...: an earlier copy is never
// written over. Each copy is written as replaceFile writes (a temporary file, flushed, then renamed
// to the free name), so it is there whole or not at all, and has the file's permissions. A file
// larger than kLargestSettingsFile is not copied but renamed to that name, beside the file a link at
// path leads to: the save that follows makes it anew. A missing file, or one that is not a regular
// file, has nothing to keep.
// Throws VbError when no copy can be made at all.
void keepBackup(const std::string& path);

// Removes the temporary files that replaceFile and keepBackup leave when they are killed before
// their rename: regular files named "." + one of the names (or its ".bak", ".bak.N") + ".kw-" + six
// letters or digits, in the folder. Nothing else (".launch.ini.backup", a hidden file of the
// user's) is touched; failures are ignored.
void removeReplaceLeftovers(const std::string& folder, const std::vector<std::string>& names);

// The file the path leads to once every symbolic link at its end is followed; a dangling link
// gives the place where its target would be. Throws VbError for a loop or an unreadable link.
std::string followLinks(const std::string& path);

// True when both paths lead to one file (links followed): the same device and inode.
bool isSameFile(const std::string& a, const std::string& b);

// Makes the folder, and each missing folder above it, with the mode the umask leaves; a folder that
// is there already (or a link to one) is kept as it is. Throws VbError naming the path and the
// system's reason, also for a file that stands where a folder should.
void makeFolders(const std::string& path);

// Compares two names as a file system that ignores letter case would (ASCII letters only).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The path of the file in the folder whose name equals the given one ignoring letter case, as a
// file system that ignores case would find it (the exact name first); empty text when none is there.
// An empty folder is the one this program runs in.
std::string findIgnoringCase(const std::string& folder, const std::string& name);

// What ends every line of the program's text files.
inline constexpr std::string_view kLineEnd = "\r\n";

// Counts the bytes of a text as it is put together, piece by piece.
class TextSize {
public:
    void put(std::string_view text) { size_ += text.size(); }
    void put(char) { ++size_; }
    size_t size() const { return size_; }

private:
    size_t size_ = 0;
};

// Fills a buffer sized beforehand with a text as it is put together, piece by piece. A piece
// that would run past its end is a fault of the writer: std::length_error.
class TextFill {
public:
    explicit TextFill(std::string& out) : next_(out.data()), end_(out.data() + out.size()) {}
    void put(std::string_view text)
    {
        if (text.size() > static_cast<size_t>(end_ - next_))
            throw std::length_error("A text ran past the size counted for it.");
        next_ = std::copy(text.begin(), text.end(), next_);
    }
    void put(char c) { put(std::string_view(&c, 1)); }
    const char* next() const { return next_; }

private:
    char* next_;
    char* end_;
};

// The text that write puts into the sink it is given (a TextSize, then a TextFill: both take
// put(std::string_view) and put(char)). write runs twice, once to count the bytes and once to
// fill a buffer of that size with them. The project file, the response file and the saved script are
// built so: grown by appending instead, their saves at 32,767 entries take 1.12 to 1.5 times as long.
template <class Write>
std::string sizedText(Write write)
{
    TextSize size;
    write(size);
    std::string out(size.size(), '\0');
    TextFill fill(out);
    write(fill);
    out.resize(static_cast<size_t>(fill.next() - out.data()));
    return out;
}

// The lines that write hands to the function it is given, each with its CR LF, built by sizedText.
template <class Write>
std::string linesText(Write write)
{
    return sizedText([&write](auto& out) {
        write([&out](std::string_view line) {
            out.put(line);
            out.put(kLineEnd);
        });
    });
}

// Reads text line by line: a line ends at a carriage return or a line feed, a line feed directly
// after a carriage return belongs to the same line end (so CR LF, LF and CR files read alike), and
// the line end at the very end of the text starts no further line.
class LineReader {
public:
    explicit LineReader(std::string_view text);
    bool next(std::string_view& line);

private:
    std::string_view text_;
    size_t pos_ = 0;
    // The next carriage return and line feed at or after pos_ (the text's size when there is none),
    // each looked for again only once passed, so that every byte is searched once.
    size_t nextCr_ = 0;
    size_t nextLf_ = 0;
};

} // namespace kw
