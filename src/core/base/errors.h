#pragma once

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kw {

// Error numbers the behaviour is written against.
enum ErrorNumber : int {
    errFileNotFound = 53,
    errDiskFull = 61,
    errPermissionDenied = 70,
    errPathNotFound = 76,
    errInvalidProperty = 380,
    errInvalidArrayIndex = 381,
    errInvalidFormat = 32001,      // a settings file that does not read as its format says
    errTooManyEntries = 32002,     // a list or the project list is full (32,767 entries)
    errArgumentsTooLong = 32003,   // a port's argument list is longer than the system takes
    errNotAProjectFile = 32004,    // a project's file name can never hold it: empty, or one of the program's own files
    errOtherSystemFailure = 32005, // a failed file or process call that no number above names: the errno says what
    errCancel = 32755,
};

// What a failed write left of the file it was writing: the old copy, or a changed one.
enum class FileLeft { Unchanged, Changed };

// A runtime error as the handlers catch it: the number decides the handling,
// the reason is the system's own words, shown where a message names it.
class VbError : public std::runtime_error {
public:
    VbError(int number, std::string reason, std::string path = {}, FileLeft left = FileLeft::Unchanged,
            int systemError = 0)
        : std::runtime_error(reason),
          number_(number),
          reason_(std::move(reason)),
          path_(std::move(path)),
          left_(left),
          systemError_(systemError)
    {}

    int number() const noexcept { return number_; }
    const std::string& reason() const noexcept { return reason_; }
    const std::string& path() const noexcept { return path_; }
    FileLeft left() const noexcept { return left_; }
    // The errno of the failed system call, as errorFromErrno was given it; 0 when there was none.
    int systemError() const noexcept { return systemError_; }

private:
    int number_;
    std::string reason_;
    std::string path_;
    FileLeft left_;
    int systemError_;
};

// Thrown by a service whose dialog was abandoned because the session is ending. It is no failure
// and no VbError, so no handler takes it for a cancel: the command that asked goes no further
// (one that has changed something puts it back first), and the window's event loop takes it
// without a message.
class SessionEnded : public std::exception {
public:
    const char* what() const noexcept override { return "The session is ending."; }
};

// Maps an errno value of a failed file or process call to an error number and the system's reason.
// An errno with no number of its own is errOtherSystemFailure, and its reason names the errno too.
VbError errorFromErrno(int err, const std::string& path = {});

// The failures a handler passes over, by kind. A handler catches these and nothing else: any other
// error (an index out of range, a list or a dialog misused) is a fault of the program and goes on
// to the window's one critical message.

// The error is one of the numbers.
bool isOneOf(const VbError& error, std::initializer_list<int> numbers);
// A dialog that was cancelled, or a step that ends its command as a cancel does.
bool isCancel(const VbError& error);
// A failed file or process call, as errorFromErrno names it.
bool isSystemFailure(const VbError& error);
// A settings file or script that could not be written: the system's reason, or a project file
// name that names no file a project may have.
bool isWriteFailure(const VbError& error);
// A settings file that could not be read, or that does not read as its format says.
bool isReadFailure(const VbError& error);

// Runs the step and gives its failure when it is of the kind (isCancel, isWriteFailure, ...), for
// the caller to report or pass over; nothing when the step succeeded. Any other error goes on.
template <class Step>
std::optional<VbError> failureOf(bool (*kind)(const VbError&), Step&& step)
{
    try {
        std::forward<Step>(step)();
    } catch (const VbError& error) {
        if (!kind(error))
            throw;
        return error;
    }
    return std::nullopt;
}

} // namespace kw
