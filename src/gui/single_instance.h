#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>

#include "platform/folder_lock.h"
#include "platform/instance_socket.h"

class QSocketNotifier;
class QWidget;

namespace kw {

// What a start says when the copy open for these settings did not come to the front.
std::string alreadyOpenMessage(const std::string& programDirectory);

// Whether the display can be asked to raise the window for a later start with that token: X11
// always (activateOnX11); Wayland where the compositor offers window activation (asked only
// there) and the start brought the desktop's token for it; Qt's own platforms (offscreen, minimal)
// keep their windows' order themselves.
FrontAnswer frontAnswerOn(QStringView platformName, const QByteArray& token,
                          const std::function<bool()>& compositorActivates);
// The same for the display Qt runs on.
FrontAnswer displayCanRaise(const QByteArray& token);

// One copy of the program per program directory. The copy that starts first holds the folder's lock
// (FolderLock) and listens on a socket in the user's instance folder (userInstanceFolder()); a later
// start for the same folder, by whatever path, finds the folder held, asks that copy to come to the
// front and ends. The kernel lets the lock go with the process, so a copy that was killed keeps
// nobody out.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Held,      // no other copy is open: this one holds the folder
        Unguarded, // the folder can't be locked: the program runs as it would without the guard
        Activated, // another copy holds the folder and has come to the front
        NotRaised, // another copy holds the folder and took the request, but its window could not come
                   // up: notices() says so
        NoAnswer,  // another copy holds the folder and did not answer in time
    };

    // The instance folder is the user's (userInstanceFolder()) but for tests.
    SingleInstance(std::string programDirectory, std::string instanceFolder);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the folder, or asks the copy that holds it to come to the front, waiting at most that
    // long for its answer. The token is the desktop's activation token of this start, if any. Needs
    // no application object: a start that hands over ends before the toolkit starts.
    Claim claim(std::chrono::milliseconds wait, const QByteArray& activationToken = {});
    bool holdsFolder() const;
    // From now on each later start's request raises and activates the window, and is answered with
    // what the display could do (canRaise, scripted by tests); until then they wait in the socket's
    // queue.
    void bringToFrontOnRequest(QWidget* window,
                               std::function<FrontAnswer(const QByteArray& token)> canRaise = displayCanRaise);
    // What the start has to say on standard error once claimed, a line each (without its end): a
    // socket it could not open, that it runs unguarded, or that the open copy could not come up.
    const std::vector<std::string>& notices() const { return notices_; }

    const std::string& socketPath() const { return socketPath_; }

private:
    void openSocket();
    void acceptConnections();
    FrontAnswer bringToFront(const QByteArray& token);

    std::string programDirectory_;
    std::string instanceFolder_;
    std::string socketPath_;
    // Declared before the socket, so that the socket goes first at the end: a start that finds the
    // folder free never meets an old socket.
    FolderLock lock_;
    InstanceSocket socket_;
    QSocketNotifier* accepting_ = nullptr;
    QWidget* window_ = nullptr;
    std::function<FrontAnswer(const QByteArray& token)> canRaise_;
    std::vector<std::string> notices_;
};

} // namespace kw
