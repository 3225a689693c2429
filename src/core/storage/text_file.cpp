#include "text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/paths.h"

namespace kw {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

mode_t processUmask()
{
    static const mode_t mask = [] {
        const mode_t previous = ::umask(022);
        ::umask(previous);
        return previous;
    }();
    return mask;
}

mode_t newFileMode()
{
    return static_cast<mode_t>(0666 & ~processUmask());
}

void writeAll(int fd, std::string_view bytes, const std::string& path)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw errorFromErrno(errno, path);
        }
        done += static_cast<size_t>(n);
    }
}

// What the temporary files of a replace put between the hidden name of the file and the six letters
// or digits that make the name unique: a mark of this program's own, so that the clean-up after a
// killed save tells its leftovers from the user's hidden files (".launch.ini.backup").
constexpr std::string_view kTemporaryMark = ".kw-";
constexpr size_t kTemporaryUnique = 6; // what mkostemp puts in place of "XXXXXX"

// Run as root, a file made in place of another user's keeps that user as its owner and group: a
// file handed to root would refuse the owner's next save.
void keepOwner(int fd, const struct stat& old, const std::string& path)
{
    if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        throw errorFromErrno(errno, path);
}

// A hidden temporary file beside the target, so that a rename stays in one folder; its name in temp.
// Not opened (-1): errno says why.
Fd temporaryBeside(const std::string& target, std::string& temp)
{
    temp =
        joinPath(folderOfPath(target), "." + std::string(nameOfPath(target)) + std::string(kTemporaryMark) + "XXXXXX");
    return Fd(::mkostemp(temp.data(), O_CLOEXEC));
}

// Puts the written file at the path only while that name is free; false when it is taken.
bool placeIfFree(const std::string& temp, const std::string& path)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // A file system without that rename (NFS) still makes a hard link only under a free name.
    if (errno != EINVAL && errno != ENOSYS)
        throw errorFromErrno(errno, path);
    if (::link(temp.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        throw errorFromErrno(errno, path);
    }
    ::unlink(temp.c_str());
    return true;
}

// The mode with the execute bit added wherever the read bit is, as far as the umask allows.
mode_t executableWhereReadable(mode_t mode)
{
    return static_cast<mode_t>(mode | (((mode & 0444) >> 2) & ~processUmask()));
}

// What stands at a path that is not a regular file, in the words of a message.
const char* whatItIs(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "something other than a file";
}

// The status of an open file, which must be a regular file; failures name the path.
struct stat regularFileStatus(int fd, const std::string& path)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw errorFromErrno(errno, path);
    if (!S_ISREG(st.st_mode))
        throw VbError(errPermissionDenied, "This is not a regular file.", path);
    return st;
}

// The whole content of an open regular file, from its start.
std::string readAll(int fd, const struct stat& st, const std::string& path)
{
    // Read straight into the text, one byte more than the file's size so that the read that
    // finds its end needs no second buffer; a file that grows meanwhile is read whole all the same.
    std::string bytes(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : size_t {65536}, '\0');
    size_t size = 0;
    for (;;) {
        if (size == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw errorFromErrno(errno, path);
        }
        size += static_cast<size_t>(n);
    }
    bytes.resize(size);
    return bytes;
}

// Writes the bytes over the file itself: for a file that may be written in a folder that may not,
// where no temporary file can stand beside it. The mode is set before the old bytes go. A write that
// fails (a full disk) puts the old bytes and mode back, so the file is never left half written; where
// even that fails, the error says what is left.
void writeInPlace(const std::string& target, std::string_view bytes, mode_t mode, const std::string& path)
{
    int opened = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    const bool readable = opened >= 0;
    if (!readable && errno == EACCES)
        opened = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    Fd fd(opened);
    if (fd.get() < 0)
        throw errorFromErrno(errno, path);
    const struct stat st = regularFileStatus(fd.get(), path);
    const std::string old = readable ? readAll(fd.get(), st, path) : std::string();
    if ((st.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0)
        throw errorFromErrno(errno, path);
    const auto overwrite = [&fd, &path](std::string_view content) {
        if (::ftruncate(fd.get(), 0) != 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0)
            throw errorFromErrno(errno, path);
        writeAll(fd.get(), content, path);
        if (::fsync(fd.get()) != 0)
            throw errorFromErrno(errno, path);
    };
    try {
        overwrite(bytes);
    } catch (const VbError& error) {
        bool restored = readable;
        try {
            if (restored) {
                overwrite(old);
                restored = ::fchmod(fd.get(), st.st_mode & 07777) == 0;
            }
        } catch (const VbError&) {
            restored = false;
        }
        if (!restored)
            throw VbError(error.number(), error.reason() + " The file was written in place and is now incomplete.",
                          error.path(), FileLeft::Changed, error.systemError());
        throw;
    }
    if (::close(fd.release()) != 0)
        throw errorFromErrno(errno, path);
}

// Copies the open file, from its start, to a file that is not there yet, with the file's
// permissions (and, run as root, its owner); false when the name is taken. The copy is written as
// replaceFile writes (a temporary file beside it, flushed, then put in place only while the name
// is free), so it is there whole or not at all; the bytes pass through a small buffer, so a large
// file costs no memory.
bool copyToNewFile(int from, const struct stat& st, const std::string& source, const std::string& path)
{
    std::string temp;
    Fd fd = temporaryBeside(path, temp);
    if (fd.get() < 0)
        throw errorFromErrno(errno, path);
    bool placed = false;
    try {
        if (::lseek(from, 0, SEEK_SET) != 0)
            throw errorFromErrno(errno, source);
        std::vector<char> buffer(size_t {64} << 10);
        for (;;) {
            const ssize_t n = ::read(from, buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw errorFromErrno(errno, source);
            }
            writeAll(fd.get(), std::string_view(buffer.data(), static_cast<size_t>(n)), path);
        }
        keepOwner(fd.get(), st, path);
        if (::fchmod(fd.get(), st.st_mode & 0777) != 0 || ::fsync(fd.get()) != 0 || ::close(fd.release()) != 0)
            throw errorFromErrno(errno, path);
        placed = placeIfFree(temp, path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (!placed)
        ::unlink(temp.c_str());
    return placed;
}

// Makes the copy under the first name it takes: the given one, else the first free one of name +
// ".1", ".2", ... Names already taken are earlier copies, kept by an earlier run: passed over, never
// written. A first name that can't be made (a folder that refuses it) must not cost the copy.
template <class Make>
void makeUnderFreeName(const std::string& first, Make make)
{
    try {
        if (make(first))
            return;
    } catch (const VbError&) {
    }
    for (unsigned long n = 1;; ++n) {
        if (make(first + "." + std::to_string(n)))
            return;
    }
}

} // namespace

void makeFolders(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return;
    int err = errno;
    if (err == ENOENT) {
        const std::string_view above = folderOfPath(path);
        if (!above.empty() && above != path) {
            makeFolders(std::string(above));
            if (::mkdir(path.c_str(), 0777) == 0)
                return;
            err = errno;
        }
    }
    struct stat st {};
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return;
        throw VbError(errPathNotFound, "A file that is no folder stands there.", path);
    }
    throw errorFromErrno(err, path);
}

// The file the path leads to once every symbolic link at its end is followed; a dangling link
// gives the place where its target would be.
std::string followLinks(const std::string& path)
{
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
        if (n < 0)
            throw errorFromErrno(errno, path);
        if (static_cast<size_t>(n) == sizeof link)
            throw errorFromErrno(ENAMETOOLONG, path);
        const std::string_view to(link, static_cast<size_t>(n));
        // A relative link is read from the folder that holds it.
        target = pathFrom(folderOfPath(target), to);
    }
    throw errorFromErrno(ELOOP, path);
}

bool isSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Non-blocking, so that a FIFO in the file's place can't hang the window; only a regular file is read.
Fd openToRead(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        throw errorFromErrno(errno, path);
    return fd;
}

// The status of a settings file opened to be read whole; one too large to be one is refused before
// a byte of it is read.
struct stat settingsFileStatus(int fd, const std::string& path)
{
    const struct stat st = regularFileStatus(fd, path);
    if (st.st_size > kLargestSettingsFile)
        throw VbError(errInvalidFormat, "It is larger than 512 MiB, far more than any settings file holds.", path);
    return st;
}

std::string readFile(const std::string& path)
{
    const Fd fd = openToRead(path);
    return readAll(fd.get(), settingsFileStatus(fd.get(), path), path);
}

void replaceFile(const std::string& path, std::string_view bytes, FileKind kind)
{
    const std::string target = followLinks(path);
    // Only a regular file is replaced: renaming a new file over a FIFO or a device (or over
    // /dev/null behind a link) would replace something that is not ours, and a folder is no file.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        throw VbError(errPermissionDenied,
                      (target == path ? std::string("It is ") : "It leads to " + target + ", ") +
                          whatItIs(old.st_mode) + ", not a regular file.",
                      path);
    // A read-only file is not replaced: renaming over it would get past its protection.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        throw errorFromErrno(errno, path);
    mode_t mode = exists ? static_cast<mode_t>(old.st_mode & 07777) : newFileMode();
    if (kind == FileKind::Script)
        mode = executableWhereReadable(mode);
    std::string temp;
    Fd fd = temporaryBeside(target, temp);
    if (fd.get() < 0) {
        const int err = errno;
        if (kind == FileKind::Script && exists && err == EACCES) {
            writeInPlace(target, bytes, mode, path);
            return;
        }
        throw errorFromErrno(err, path);
    }
    try {
        writeAll(fd.get(), bytes, path);
        if (exists)
            keepOwner(fd.get(), old, path);
        if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0)
            throw errorFromErrno(errno, path);
        if (::close(fd.release()) != 0)
            throw errorFromErrno(errno, path);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw errorFromErrno(errno, path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

void keepBackup(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        throw errorFromErrno(errno, path);
    }
    // Only a regular file has content to keep: a folder or a FIFO in the file's place has none.
    if (!S_ISREG(st.st_mode))
        return;
    // A file too large to be read is never copied either: it becomes the copy, and the save that
    // follows makes the file anew. It moves within its own folder, behind any link to it.
    if (st.st_size > kLargestSettingsFile) {
        const std::string file = followLinks(path);
        makeUnderFreeName(file + ".bak", [&file](const std::string& name) { return placeIfFree(file, name); });
        return;
    }
    const Fd fd = openToRead(path);
    const struct stat opened = regularFileStatus(fd.get(), path);
    makeUnderFreeName(path + ".bak",
                      [&](const std::string& name) { return copyToNewFile(fd.get(), opened, path, name); });
}

void removeReplaceLeftovers(const std::string& folder, const std::vector<std::string>& names)
{
    const auto isTemplateSuffix = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
    };
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        // "." + the file's name + the mark + the unique letters.
        const std::string_view name(entry->d_name);
        constexpr size_t kTail = kTemporaryMark.size() + kTemporaryUnique;
        if (name.size() < kTail + 2 || name.front() != '.' ||
            name.substr(name.size() - kTail, kTemporaryMark.size()) != kTemporaryMark ||
            !isTemplateSuffix(name.substr(name.size() - kTemporaryUnique)))
            continue;
        const std::string_view base = name.substr(1, name.size() - kTail - 1);
        const auto named = [&names](std::string_view file) {
            return std::find(names.begin(), names.end(), file) != names.end();
        };
        // Or a copy that keepBackup was writing: the file's name + ".bak", or + ".bak." and a number.
        const auto copyOfNamed = [&named](std::string_view file) {
            const size_t bak = file.rfind(".bak");
            if (bak == std::string_view::npos)
                return false;
            const std::string_view number = file.substr(bak + 4);
            const bool numbered =
                number.size() > 1 && number.front() == '.' &&
                std::all_of(number.begin() + 1, number.end(), [](char c) { return c >= '0' && c <= '9'; });
            return (number.empty() || numbered) && named(file.substr(0, bak));
        };
        if (named(base) || copyOfNamed(base))
            leftovers.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : leftovers) {
        const std::string path = joinPath(folder, name);
        // Only a file the replace made: a link or a folder of that name is someone else's.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
    }
}

std::string findIgnoringCase(const std::string& folder, const std::string& name)
{
    const auto inFolder = [&folder](const std::string& file) { return joinPath(folder, file); };
    if (::access(inFolder(name).c_str(), F_OK) == 0)
        return inFolder(name);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return {};
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        if (equalsIgnoringCase(entry->d_name, name))
            matches.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    if (matches.empty())
        return {};
    return inFolder(*std::min_element(matches.begin(), matches.end()));
}

namespace {

// The position of the byte at or after from, or the text's size when there is none.
size_t findByte(std::string_view text, char byte, size_t from)
{
    if (from >= text.size())
        return text.size();
    const void* found = std::memchr(text.data() + from, byte, text.size() - from);
    return found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : text.size();
}

} // namespace

LineReader::LineReader(std::string_view text)
    : text_(text), nextCr_(findByte(text, '\r', 0)), nextLf_(findByte(text, '\n', 0))
{}

bool LineReader::next(std::string_view& line)
{
    if (pos_ >= text_.size())
        return false;
    if (nextCr_ < pos_)
        nextCr_ = findByte(text_, '\r', pos_);
    if (nextLf_ < pos_)
        nextLf_ = findByte(text_, '\n', pos_);
    const size_t end = std::min(nextCr_, nextLf_);
    if (end == text_.size()) {
        line = text_.substr(pos_);
        pos_ = text_.size();
        return true;
    }
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
        ++pos_;
    return true;
}

bool holdsLineBreak(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
}

std::string_view oneLine(std::string_view text, std::string& buffer)
{
    if (!holdsLineBreak(text))
        return text;
    buffer.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            buffer += c;
            continue;
        }
        buffer += ' ';
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return buffer;
}

} // namespace kw
