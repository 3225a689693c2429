#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

class QLockFile;
class QSocketNotifier;
class QWidget;

namespace kw {

// One copy of the program per program directory. The copy that starts first holds a lock file in
// the program directory (in the user's runtime directory when the program directory can't be
// written) and listens on a Unix socket; a later start in the same folder asks it to come to the
// front and ends. A copy that crashed leaves a lock whose process is gone: the next start takes it.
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

    // An empty runtime directory is a session without one.
    SingleInstance(QString programDirectory, QString runtimeDirectory);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Starts taking the folder's lock on a thread of its own, while the caller goes on building the
    // application (the lock file is flushed to disk, which takes milliseconds); claim() waits for it.
    // The application name must be set before: the lock records it. Once the folder is held (or
    // can't be guarded at all), then() runs on the same thread, so that start-up's reads need not
    // wait for the window; claim() waits for it too.
    void startLocking(std::function<void()> then = {});
    // Takes the folder, or asks the copy that holds it to come to the front, waiting at most that
    // long for its answer. The token is the desktop's activation token of this start, if any.
    Claim claim(std::chrono::milliseconds wait, const QByteArray& activationToken = {});
    bool holdsFolder() const;
    // From now on each later start's request raises and activates the window.
    void bringToFrontOnRequest(QWidget* window);

    // Where the lock is looked for first, and the socket's path (or its name in the abstract namespace).
    QString lockPath() const { return lockPath_; }
    QString socketPath() const { return socketPath_; }

private:
    enum class Lock { Held, HeldByAnother, Nowhere };
    struct Request;
    Lock takeLock();
    bool tryLock(const QString& path);
    bool ownerIsGone() const;
    QByteArray socketName() const;
    // Binds the socket that later starts call (any thread); listen() then watches it (the Qt thread).
    void openSocket();
    void listen();
    void acceptRequests();
    void readRequest(Request* request);
    void answer(Request* request);
    void closeRequest(Request* request);

    QString programDirectory_;
    QString fallbackLockPath_;
    QString lockPath_;
    QString socketPath_;
    bool abstractSocket_ = false;
    std::unique_ptr<QLockFile> lock_;
    std::future<Lock> locking_;
    bool held_ = false;
    int listenFd_ = -1;
    QSocketNotifier* acceptNotifier_ = nullptr;
    std::vector<std::unique_ptr<Request>> requests_;
    QWidget* window_ = nullptr;
};

} // namespace kw
