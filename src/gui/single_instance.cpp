#include "single_instance.h"

#include <utility>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLockFile>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QWidget>

#include "storage/registry.h"
#include "base/paths.h"
#include "x11_activation.h"

namespace kw {
namespace {

std::string local(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

QString inFolder(const QString& folder, const std::string& name)
{
    return QFile::decodeName(QByteArray::fromStdString(joinPath(local(folder), name)));
}

// The start of each line the guard writes on standard error.
std::string notice(const std::string& text)
{
    return "kestrune-wadbrook: " + text;
}

bool ownerIsGone(QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    return processIsGone(pid);
}

} // namespace

std::string alreadyOpenMessage(const std::string& programDirectory)
{
    return "Kestrune Wadbrook is already open for the settings in\r" + programDirectory +
           "\rbut it does not answer. Close it, then start Kestrune Wadbrook again.";
}

SingleInstance::SingleInstance(QString programDirectory, QString instanceFolder)
    : programDirectory_(std::move(programDirectory)), instanceFolder_(std::move(instanceFolder))
{
    lockPath_ = inFolder(programDirectory_, kLockFileName);
    // Named by what the folder is, not by the path that reached it: a start through a link or a
    // bind mount, or with another environment, meets the same files.
    const std::string identity = folderIdentity(local(programDirectory_));
    if (!identity.empty() && !instanceFolder_.isEmpty()) {
        fallbackLockPath_ = inFolder(instanceFolder_, identity + ".lock");
        socketPath_ = inFolder(instanceFolder_, identity + ".socket");
    }
}

SingleInstance::~SingleInstance()
{
    delete requestNotifier_;
    // The socket goes before the locks: a start that finds the locks free never meets an old socket.
    listener_.reset();
}

SingleInstance::Lock SingleInstance::tryLock(std::unique_ptr<QLockFile>& lock, const QString& path,
                                             const QString& folder)
{
    lock = std::make_unique<QLockFile>(path);
    // A copy that still runs keeps its lock file locked, however old it is; one that was killed
    // leaves a lock whose process is gone, and Qt takes that over at once.
    if (lock->tryLock(0))
        return Lock::Held;
    // A folder that can't be written (or is full) holds no lock, or holds one left by a copy that
    // is gone and can't be removed there.
    const bool cantHoldIt =
        lock->error() != QLockFile::LockFailedError || (!canMakeFilesIn(local(folder)) && ownerIsGone(*lock));
    lock.reset();
    return cantHoldIt ? Lock::Nowhere : Lock::HeldByAnother;
}

SingleInstance::Lock SingleInstance::takeLock()
{
    if (!folderChecked_ && !fallbackLockPath_.isEmpty())
        folderProblem_ = usePrivateFolder(local(instanceFolder_));
    folderChecked_ = true;
    // Both places, whichever can be made: a copy that could hold only one of them (the program
    // directory was full or read-only, or the instance folder unusable) still keeps out every later
    // start, whichever of the two that one can make.
    const Lock inProgramDirectory = tryLock(lock_, lockPath_, programDirectory_);
    const Lock inInstanceFolder =
        inProgramDirectory == Lock::HeldByAnother || !folderProblem_.empty() || fallbackLockPath_.isEmpty()
            ? Lock::Nowhere
            : tryLock(fallbackLock_, fallbackLockPath_, instanceFolder_);
    if (inProgramDirectory == Lock::HeldByAnother || inInstanceFolder == Lock::HeldByAnother) {
        lock_.reset();
        fallbackLock_.reset();
        return Lock::HeldByAnother;
    }
    held_ = inProgramDirectory == Lock::Held || inInstanceFolder == Lock::Held;
    if (held_)
        return Lock::Held;
    const std::string why = folderProblem_.empty() ? std::string() : " (" + folderProblem_ + ")";
    notices_.push_back(
        notice("no lock could be made in " + local(programDirectory_) + " nor in " + local(instanceFolder_) + why +
               ": this copy runs unguarded, and another one started for these settings would run beside it"));
    return Lock::Nowhere;
}

bool SingleInstance::lockFolder()
{
    locked_ = takeLock();
    // Making the socket is a file system write too, which waits behind other programs' flushes.
    if (locked_ == Lock::Held)
        openSocket();
    return locked_ != Lock::HeldByAnother;
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds wait, const QByteArray& activationToken)
{
    Lock taken = locked_ ? *std::exchange(locked_, std::nullopt) : takeLock();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (taken == Lock::HeldByAnother) {
        if (!socketPath_.isEmpty() && askToComeToTheFront(local(socketPath_), activationToken.toStdString(), deadline))
            return Claim::Activated;
        // Nobody listens yet (the open copy is still starting) or any more (it has just ended).
        taken = takeLock();
        if (taken == Lock::HeldByAnother) {
            if (std::chrono::steady_clock::now() >= deadline)
                return Claim::NoAnswer;
            QThread::msleep(50);
        }
    }
    if (taken == Lock::Nowhere)
        return Claim::Unguarded;
    listen();
    return Claim::Held;
}

bool SingleInstance::holdsFolder() const
{
    return held_;
}

void SingleInstance::openSocket()
{
    if (socketTried_)
        return;
    socketTried_ = true;
    const std::string consequence = ": a later start for these settings will say this copy does not answer";
    if (socketPath_.isEmpty() || !folderProblem_.empty()) {
        notices_.push_back(notice("no socket in " + local(instanceFolder_) + " (" +
                                  (folderProblem_.empty() ? "the program directory can't be read" : folderProblem_) +
                                  ")" + consequence));
        return;
    }
    auto listener = std::make_unique<InstanceListener>();
    const std::string failed = listener->listen(local(socketPath_));
    if (!failed.empty()) {
        notices_.push_back(notice("can't listen at " + local(socketPath_) + " (" + failed + ")" + consequence));
        return;
    }
    listener_ = std::move(listener);
}

// Qt's own local sockets live in Qt Network, whose libraries (Kerberos and proxy support among
// them) would cost every start some milliseconds to load: the platform's plain Unix socket does
// the little that is needed here.
void SingleInstance::listen()
{
    openSocket();
    if (!listener_ || requestNotifier_ != nullptr)
        return;
    requestNotifier_ = new QSocketNotifier(listener_->descriptor(), QSocketNotifier::Read, this);
    connect(requestNotifier_, &QSocketNotifier::activated, this, [this] { takeRequests(); });
}

void SingleInstance::takeRequests()
{
    for (InstanceListener::Request& request : listener_->takeRequests())
        waiting_.push_back(std::move(request));
    if (window_ == nullptr)
        return;
    // Requests that came before there was a window to raise are answered with the first after it.
    const std::vector<InstanceListener::Request> requests = std::move(waiting_);
    waiting_.clear();
    for (const InstanceListener::Request& request : requests) {
        bringToFront(QByteArray::fromStdString(request.token).trimmed());
        listener_->answerRaised(request.id);
    }
}

void SingleInstance::bringToFrontOnRequest(QWidget* window)
{
    window_ = window;
    if (listener_)
        takeRequests();
}

void SingleInstance::bringToFront(const QByteArray& token)
{
    // On Wayland the compositor activates a window only for the token of the start that asked.
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland && !token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    if (window_->isMinimized())
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->raise();
    window_->activateWindow();
    QWidget* front = window_;
    // A dialog the window is waiting for comes up with it, on top.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window_ && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
        front = modal;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        activateOnX11(front, token);
    if (wayland && !token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace kw
