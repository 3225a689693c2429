#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "platform/instance_socket.h"

class QLockFile;
class QSocketNotifier;
class QWidget;

namespace kw {

// One copy of the program per program directory. The copy that starts first holds a lock file in
// the program directory and one in the user's instance folder (userInstanceFolder()), whichever it
// can make, and listens on a socket there; a later start for the same folder, by whatever path,
// finds one of the locks held, asks it to come to the front and ends. A copy that crashed leaves
// locks whose process is gone: the next start takes them.
// What a start says when the copy open for these settings did not come to the front.
std::string alreadyOpenMessage(const std::string& programDirectory);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Held,      // no other copy is open: this one holds the folder
        Unguarded, // no lock could be made anywhere: the program runs as it would without the guard
        Activated, // another copy holds the folder and has come to the front
        NoAnswer,  // another copy holds the folder and did not answer in time
    };

    // The instance folder is the user's (userInstanceFolder()) but for tests.
    SingleInstance(QString programDirectory, QString instanceFolder);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the folder's locks and, once they are held, binds the socket that later starts call; true
    // unless another copy holds the folder. It may run on a thread of its own while the caller goes
    // on building the application (the lock file is flushed to disk, which takes milliseconds), as
    // long as claim() is called only after it. The application name must be set before: the lock
    // records it.
    bool lockFolder();
    // Takes the folder (with what lockFolder() found, if it ran), or asks the copy that holds it to
    // come to the front, waiting at most that long for its answer. The token is the desktop's
    // activation token of this start, if any.
    Claim claim(std::chrono::milliseconds wait, const QByteArray& activationToken = {});
    bool holdsFolder() const;
    // From now on each later start's request raises and activates the window.
    void bringToFrontOnRequest(QWidget* window);
    // What the start has to say on standard error once claimed, a line each (without its end): a
    // socket it could not open, or that it runs unguarded.
    const std::vector<std::string>& notices() const { return notices_; }

    // The lock in the program directory, the one in the instance folder, and the socket's path.
    QString lockPath() const { return lockPath_; }
    QString fallbackLockPath() const { return fallbackLockPath_; }
    QString socketPath() const { return socketPath_; }

private:
    enum class Lock { Held, HeldByAnother, Nowhere };
    Lock takeLock();
    Lock tryLock(std::unique_ptr<QLockFile>& lock, const QString& path, const QString& folder);
    // Binds the socket that later starts call (any thread); listen() then watches it (the Qt thread).
    void openSocket();
    void listen();
    void takeRequests();
    void bringToFront(const QByteArray& token);

    QString programDirectory_;
    QString instanceFolder_;
    QString lockPath_;
    QString fallbackLockPath_;
    QString socketPath_;
    // Why the instance folder can't be used; empty when it can.
    std::string folderProblem_;
    bool folderChecked_ = false;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLockFile> fallbackLock_;
    // What lockFolder() found, for claim() to take.
    std::optional<Lock> locked_;
    bool held_ = false;
    bool socketTried_ = false;
    std::unique_ptr<InstanceListener> listener_;
    QSocketNotifier* requestNotifier_ = nullptr;
    std::vector<InstanceListener::Request> waiting_;
    QWidget* window_ = nullptr;
    std::vector<std::string> notices_;
};

} // namespace kw
