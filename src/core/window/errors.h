#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace kw {

// Error numbers the behaviour is written against.
enum ErrorNumber : int {
    errFileNotFound = 53,
    errDiskFull = 61,
    errPermissionDenied = 70,
    errPathNotFound = 76,
    errInvalidProperty = 380,
    errInvalidArrayIndex = 381,
    errInvalidFormat = 32001,  // a settings file that does not read as its format says
    errTooManyEntries = 32002, // a list or the project list is full (32,767 entries)
    errArgumentsTooLong = 32003, // a port's argument list is longer than the system takes
    errNotAProjectFile = 32004, // a project's file name can never hold it: empty, or one of the program's own files
    errCancel = 32755,
};

// What a failed write left of the file it was writing: the old copy, or a changed one.
enum class FileLeft { Unchanged, Changed };

// A runtime error as the handlers catch it: the number decides the handling,
// the reason is the system's own words, shown where a message names it.
class VbError : public std::runtime_error {
public:
    VbError(int number, std::string reason, std::string path = {}, FileLeft left = FileLeft::Unchanged)
        : std::runtime_error(reason), number_(number), reason_(std::move(reason)), path_(std::move(path)), left_(left) {}

    int number() const noexcept { return number_; }
    const std::string& reason() const noexcept { return reason_; }
    const std::string& path() const noexcept { return path_; }
    FileLeft left() const noexcept { return left_; }

private:
    int number_;
    std::string reason_;
    std::string path_;
    FileLeft left_;
};

// Thrown by a service whose dialog was abandoned because the session is ending. The command that
// asked goes no further: a handler that catches VbError ends it through its failure path, as after
// a cancel, and the window's event loop takes it without a message.
class SessionEnded : public VbError {
public:
    SessionEnded() : VbError(errCancel, "The session is ending.") {}
};

// Maps an errno value of a failed file or process call to an error number and the system's reason.
VbError errorFromErrno(int err, const std::string& path = {});

// The failures a handler passes over, by kind. A handler catches these and nothing else: any other
// error (an index out of range, a list or a dialog misused) is a fault of the program and goes on
// to the window's one critical message.

// The error is one of the numbers.
bool isOneOf(const VbError& error, std::initializer_list<int> numbers);
// A failed file or process call, as errorFromErrno names it.
bool isSystemFailure(const VbError& error);
// A settings file or script that could not be written: the system's reason, or a project file
// name that names no file a project may have.
bool isWriteFailure(const VbError& error);
// A settings file that could not be read, or that does not read as its format says.
bool isReadFailure(const VbError& error);

} // namespace kw
