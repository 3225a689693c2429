#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "platform/folder_lock.h"
#include "platform/instance_socket.h"

class QSocketNotifier;
class QWidget;

namespace kw {

// What a start says when the copy open for these settings did not come to the front.
std::string alreadyOpenMessage(const std::string& programDirectory);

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
        NoAnswer,  // another copy holds the folder and did not answer in time
    };

    // The instance folder is the user's (userInstanceFolder()) but for tests.
    SingleInstance(QString programDirectory, QString instanceFolder);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the folder, or asks the copy that holds it to come to the front, waiting at most that
    // long for its answer. The token is the desktop's activation token of this start, if any. Needs
    // no application object: a start that hands over ends before the toolkit starts.
    Claim claim(std::chrono::milliseconds wait, const QByteArray& activationToken = {});
    bool holdsFolder() const;
    // From now on each later start's request raises and activates the window; until then they wait
    // in the socket's queue.
    void bringToFrontOnRequest(QWidget* window);
    // What the start has to say on standard error once claimed, a line each (without its end): a
    // socket it could not open, or that it runs unguarded.
    const std::vector<std::string>& notices() const { return notices_; }

    QString socketPath() const { return QString::fromLocal8Bit(socketPath_); }

private:
    void openSocket();
    void acceptConnections();
    void bringToFront(const QByteArray& token);

    std::string programDirectory_;
    std::string instanceFolder_;
    std::string socketPath_;
    // Declared before the socket, so that the socket goes first at the end: a start that finds the
    // folder free never meets an old socket.
    FolderLock lock_;
    InstanceSocket socket_;
    QSocketNotifier* accepting_ = nullptr;
    QWidget* window_ = nullptr;
    std::vector<std::string> notices_;
};

} // namespace kw
