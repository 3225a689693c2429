#include "single_instance.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLockFile>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "storage/registry.h"
#include "window/paths.h"

namespace kw {
namespace {

// What the open copy answers once its window is at the front.
constexpr char kRaised[] = "raised\n";

// The name both copies derive from the program directory, for the files that lie outside it.
QString folderKey(const QString& programDirectory)
{
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(programDirectory), QCryptographicHash::Sha256);
    return QStringLiteral("kestrune-wadbrook-") + QString::fromLatin1(digest.toHex().left(16));
}

QString inFolder(const QString& folder, const QString& name)
{
    return QFile::decodeName(
        QByteArray::fromStdString(joinPath(QFile::encodeName(folder).toStdString(), QFile::encodeName(name).toStdString())));
}

bool fitsASocketAddress(const QString& path)
{
    return static_cast<size_t>(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

// The socket's address: a path, or a name in the abstract namespace (after a leading NUL byte).
socklen_t socketAddress(const QByteArray& name, bool abstract, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    const size_t size = std::min(static_cast<size_t>(name.size()), sizeof address.sun_path - offset - 1);
    std::memcpy(address.sun_path + offset, name.constData(), size);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + size + (abstract ? 0 : 1));
}

// Hands the token to the copy listening at the address and waits for its answer until the
// deadline; true once it has brought its window to the front.
bool askToComeToTheFront(const QByteArray& name, bool abstract, QByteArray token, const QDeadlineTimer& deadline)
{
    // Non-blocking: a copy that hangs with a full queue of requests must not hang this start too.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    const socklen_t length = socketAddress(name, abstract, address);
    QByteArray answer;
    token.replace('\n', QByteArray()).append('\n');
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::send(fd, token.constData(), static_cast<size_t>(token.size()), MSG_NOSIGNAL) == token.size()) {
        char buffer[64];
        while (!answer.contains('\n')) {
            pollfd ready {fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, remainingMs(deadline));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0)
                break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
    }
    ::close(fd);
    return answer == kRaised;
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool windowManagerRuns(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = atomNamed(connection, "_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = reply && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    return runs;
}

// The X server's time of the click that started the later copy, from its startup id ("..._TIME<n>").
xcb_timestamp_t startupTime(const QByteArray& token)
{
    const qsizetype at = token.lastIndexOf("_TIME");
    bool ok = false;
    const uint time = at >= 0 ? token.mid(at + 5).toUInt(&ok) : 0;
    return ok ? time : XCB_CURRENT_TIME;
}

// Qt asks for the focus with the time of the last X event it saw, which is older than the user's
// last click elsewhere, so the server (or the window manager's focus-stealing rule) refuses it.
// The user asked for this window by starting the program again: a window manager is asked as a
// pager asks, with the time of that start; without one the focus is set directly.
void activateOnX11(QWidget* window, const QByteArray& token)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (windowManagerRuns(connection, root)) {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = atomNamed(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // the request comes from the user, as from a pager
        event.data.data32[1] = startupTime(token);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    }
    xcb_flush(connection);
}

} // namespace

std::string alreadyOpenMessage(const std::string& programDirectory)
{
    return "Kestrune Wadbrook is already open for the settings in\r" + programDirectory +
           "\rbut it does not answer. Close it, then start Kestrune Wadbrook again.";
}

SingleInstance::SingleInstance(QString programDirectory, QString runtimeDirectory)
    : programDirectory_(std::move(programDirectory))
{
    lockPath_ = inFolder(programDirectory_, QString::fromLatin1(kLockFileName));
    const QString key = folderKey(programDirectory_);
    if (!runtimeDirectory.isEmpty())
        fallbackLockPath_ = inFolder(runtimeDirectory, key + QStringLiteral(".lock"));
    // The runtime directory is the user's own, and the short name there fits where a long program
    // directory would not. Where neither fits a socket's address, the socket has a name of the
    // user and the folder in the system's abstract namespace, which is no file anywhere.
    const QString candidates[] = {
        runtimeDirectory.isEmpty() ? QString() : inFolder(runtimeDirectory, key + QStringLiteral(".socket")),
        inFolder(programDirectory_, QString::fromLatin1(kSocketFileName)),
    };
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && fitsASocketAddress(candidate)) {
            socketPath_ = candidate;
            return;
        }
    }
    socketPath_ = key + QStringLiteral("-") + QString::number(::getuid());
    abstractSocket_ = true;
}

// A later start's request: its connection and what it has sent so far.
struct SingleInstance::Request {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray received;
};

SingleInstance::~SingleInstance()
{
    // A lock still being taken (claim was never called) finishes first: its thread may open the socket.
    if (locking_.valid())
        locking_.wait();
    while (!requests_.empty())
        closeRequest(requests_.back().get());
    // The socket goes before the lock: a start that finds the lock free never meets an old socket.
    if (listenFd_ >= 0) {
        delete acceptNotifier_;
        ::close(listenFd_);
        if (!abstractSocket_)
            ::unlink(QFile::encodeName(socketPath_).constData());
    }
}

bool SingleInstance::tryLock(const QString& path)
{
    lock_ = std::make_unique<QLockFile>(path);
    // A copy that still runs keeps its lock file locked, however old it is; one that was killed
    // leaves a lock whose process is gone, and Qt takes that over at once.
    if (!lock_->tryLock(0))
        return false;
    held_ = true;
    lockPath_ = path;
    return true;
}

bool SingleInstance::ownerIsGone() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock_->getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

SingleInstance::Lock SingleInstance::takeLock()
{
    if (tryLock(lockPath_))
        return Lock::Held;
    // A program directory that can't be written holds no lock, or holds one left by a copy that is
    // gone and can't be removed there: the runtime directory then holds it.
    const bool folderCantHoldIt = lock_->error() != QLockFile::LockFailedError ||
                                  (::access(QFile::encodeName(programDirectory_).constData(), W_OK) != 0 && ownerIsGone());
    if (!folderCantHoldIt)
        return Lock::HeldByAnother;
    if (fallbackLockPath_.isEmpty())
        return Lock::Nowhere;
    lockPath_ = fallbackLockPath_;
    if (tryLock(lockPath_))
        return Lock::Held;
    return lock_->error() == QLockFile::LockFailedError ? Lock::HeldByAnother : Lock::Nowhere;
}

void SingleInstance::startLocking(std::function<void()> then)
{
    if (!locking_.valid())
        locking_ = std::async(std::launch::async, [this, then = std::move(then)] {
            const Lock taken = takeLock();
            // Making the socket is a file system write too, which waits behind other programs' flushes.
            if (taken == Lock::Held)
                openSocket();
            if (then && taken != Lock::HeldByAnother)
                then();
            return taken;
        });
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds wait, const QByteArray& activationToken)
{
    const Lock taken = locking_.valid() ? locking_.get() : takeLock();
    if (taken == Lock::Nowhere)
        return Claim::Unguarded;
    if (taken == Lock::Held) {
        listen();
        return Claim::Held;
    }

    const QDeadlineTimer deadline(wait);
    for (;;) {
        if (!socketPath_.isEmpty() && askToComeToTheFront(socketName(), abstractSocket_, activationToken, deadline))
            return Claim::Activated;
        // Nobody listens yet (the open copy is still starting) or any more (it has just ended).
        if (tryLock(lockPath_)) {
            listen();
            return Claim::Held;
        }
        if (deadline.hasExpired())
            return Claim::NoAnswer;
        QThread::msleep(50);
    }
}

bool SingleInstance::holdsFolder() const
{
    return held_;
}

QByteArray SingleInstance::socketName() const
{
    return abstractSocket_ ? socketPath_.toLatin1() : QFile::encodeName(socketPath_);
}

// Qt's own local sockets live in Qt Network, whose libraries (Kerberos and proxy support among
// them) would cost every start some milliseconds to load: a plain Unix socket does the little
// that is needed here.
void SingleInstance::listen()
{
    if (listenFd_ < 0)
        openSocket();
    if (listenFd_ < 0 || acceptNotifier_ != nullptr)
        return;
    acceptNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, [this] { acceptRequests(); });
}

void SingleInstance::openSocket()
{
    if (socketPath_.isEmpty())
        return;
    const QByteArray name = socketName();
    // A socket left by a copy that was killed: whoever holds the lock owns the socket's name.
    struct stat st {};
    if (!abstractSocket_ && ::lstat(name.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(name.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    sockaddr_un address {};
    const socklen_t length = socketAddress(name, abstractSocket_, address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    // In the program directory the socket is the user's alone, as the runtime directory is.
    if (!abstractSocket_)
        ::chmod(name.constData(), 0600);
    listenFd_ = fd;
}

void SingleInstance::acceptRequests()
{
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        auto request = std::make_unique<Request>();
        request->fd = fd;
        request->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        Request* raw = request.get();
        connect(request->notifier, &QSocketNotifier::activated, this, [this, raw] { readRequest(raw); });
        requests_.push_back(std::move(request));
    }
}

void SingleInstance::readRequest(Request* request)
{
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(request->fd, buffer, sizeof buffer);
        if (n > 0) {
            request->received.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // The start that asked has gone, or the connection broke.
        closeRequest(request);
        return;
    }
    answer(request);
}

void SingleInstance::closeRequest(Request* request)
{
    delete request->notifier;
    ::close(request->fd);
    std::erase_if(requests_, [request](const auto& held) { return held.get() == request; });
}

void SingleInstance::bringToFrontOnRequest(QWidget* window)
{
    window_ = window;
    // Requests that came before there was a window to raise.
    std::vector<Request*> waiting;
    for (const auto& request : requests_)
        waiting.push_back(request.get());
    for (Request* request : waiting)
        answer(request);
}

void SingleInstance::answer(Request* request)
{
    const qsizetype end = request->received.indexOf('\n');
    if (end < 0 || window_ == nullptr)
        return;
    const QByteArray token = request->received.left(end).trimmed();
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
    ::send(request->fd, kRaised, std::strlen(kRaised), MSG_NOSIGNAL);
    closeRequest(request);
}

} // namespace kw
