#include "single_instance.h"

#include <functional>
#include <thread>
#include <utility>

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "base/paths.h"
#include "platform/wayland_globals.h"
#include "x11_activation.h"

namespace kw {
namespace {

// The start of each line the guard writes on standard error.
std::string notice(const std::string& text)
{
    return "kestrune-wadbrook: " + text;
}

// How long a later start's connection may stay without its request answered.
constexpr std::chrono::milliseconds kConnectionLifetime {2000};
// How long the window waits for the compositor's list of what it offers: well inside the time a
// later start waits for the answer.
constexpr std::chrono::milliseconds kCompositorWait {500};

// Qt's Wayland platforms: "wayland", "wayland-egl", "wayland-generic".
bool isWayland(QStringView platformName)
{
    return platformName.startsWith(QLatin1String("wayland"));
}

// The line a later start says when the open copy took its request but its window stayed behind.
std::string notRaisedNotice(const std::string& programDirectory, FrontAnswer answer)
{
    std::string why;
    if (answer == FrontAnswer::NoActivation)
        why = " (the compositor offers no window activation)";
    else if (answer == FrontAnswer::NoToken)
        why = " (this start came without the desktop's activation token)";
    return notice("already open for the settings in " + programDirectory +
                  ", but its window could not be brought to the front" + why + ": switch to it yourself");
}

// One later start's connection, read as its bytes come; it ends with the answer to its line, at
// anything else, or once its time is up.
class Connection : public QObject {
public:
    Connection(int fd, QObject* parent, std::function<FrontAnswer(const QByteArray& token)> raise)
        : QObject(parent), fd_(fd), raise_(std::move(raise))
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
        QTimer::singleShot(kConnectionLifetime, this, [this] { end(); });
    }
    ~Connection() override
    {
        if (fd_ >= 0)
            closeConnection(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    void read()
    {
        const RequestRead found = readRequest(fd_, received_);
        if (found == RequestRead::Waiting)
            return;
        if (found == RequestRead::Line)
            answerRequest(fd_, raise_(QByteArray::fromStdString(received_).trimmed()));
        end();
    }
    void end()
    {
        notifier_.setEnabled(false);
        closeConnection(std::exchange(fd_, -1));
        deleteLater();
    }

    int fd_;
    std::string received_;
    std::function<FrontAnswer(const QByteArray& token)> raise_;
    QSocketNotifier notifier_ {static_cast<qintptr>(fd_), QSocketNotifier::Read, this};
};

} // namespace

std::string alreadyOpenMessage(const std::string& programDirectory)
{
    return "Kestrune Wadbrook is already open for the settings in\r" + programDirectory +
           "\rbut it does not answer. Close it, then start Kestrune Wadbrook again.";
}

FrontAnswer frontAnswerOn(QStringView platformName, const QByteArray& token,
                          const std::function<bool()>& compositorActivates)
{
    if (!isWayland(platformName))
        return FrontAnswer::Raised;
    // Without xdg_activation_v1 a Wayland client can't ask for its window to come up at all; with
    // it, only with the token the desktop gave the start that asked.
    if (!compositorActivates())
        return FrontAnswer::NoActivation;
    return token.isEmpty() ? FrontAnswer::NoToken : FrontAnswer::Raised;
}

FrontAnswer displayCanRaise(const QByteArray& token)
{
    return frontAnswerOn(QGuiApplication::platformName(), token,
                         [] { return waylandCompositorOffers("xdg_activation_v1", {}, kCompositorWait); });
}

SingleInstance::SingleInstance(std::string programDirectory, std::string instanceFolder)
    : programDirectory_(std::move(programDirectory)), instanceFolder_(std::move(instanceFolder))
{
    // Named by what the folder is, not by the path that reached it: a start through a link or a
    // bind mount, or with another environment, meets the same socket.
    const std::string identity = folderIdentity(programDirectory_);
    if (!identity.empty() && !instanceFolder_.empty())
        socketPath_ = joinPath(instanceFolder_, identity + ".socket");
}

SingleInstance::~SingleInstance()
{
    // Unwatched before the socket (a member) closes it.
    delete accepting_;
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds wait, const QByteArray& activationToken)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (lock_.take(programDirectory_) == FolderLock::State::HeldByAnother) {
        const FrontAnswer answer = socketPath_.empty()
                                       ? FrontAnswer::None
                                       : askToComeToTheFront(socketPath_, activationToken.toStdString(), deadline);
        if (answer == FrontAnswer::Raised)
            return Claim::Activated;
        if (answer != FrontAnswer::None) {
            notices_.push_back(notRaisedNotice(programDirectory_, answer));
            return Claim::NotRaised;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Claim::NoAnswer;
        // Nobody listens yet (the open copy is still starting) or any more (it has just ended).
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (lock_.state() == FolderLock::State::Refused) {
        notices_.push_back(notice("the folder " + programDirectory_ + " can't be locked (" + lock_.problem() +
                                  "): this copy runs unguarded, and another one started for these settings "
                                  "would run beside it"));
        return Claim::Unguarded;
    }
    openSocket();
    return Claim::Held;
}

bool SingleInstance::holdsFolder() const
{
    return lock_.state() == FolderLock::State::Held;
}

void SingleInstance::openSocket()
{
    const std::string consequence = ": a later start for these settings will say this copy does not answer";
    const std::string folderProblem = socketPath_.empty() ? std::string() : usePrivateFolder(instanceFolder_);
    if (socketPath_.empty() || !folderProblem.empty()) {
        notices_.push_back(notice("no socket in " + instanceFolder_ + " (" +
                                  (folderProblem.empty() ? "the program directory can't be read" : folderProblem) +
                                  ")" + consequence));
        return;
    }
    if (const std::string failed = socket_.listen(socketPath_); !failed.empty())
        notices_.push_back(notice("can't listen at " + socketPath_ + " (" + failed + ")" + consequence));
}

// Qt's own local sockets live in Qt Network, whose libraries cost a start 1.06 to 1.09 times as long
// offscreen to load (docs/performance.md): the platform's plain Unix socket, watched by Qt's event
// loop, does the little that is needed here.
void SingleInstance::bringToFrontOnRequest(QWidget* window,
                                           std::function<FrontAnswer(const QByteArray& token)> canRaise)
{
    window_ = window;
    canRaise_ = std::move(canRaise);
    if (socket_.descriptor() < 0 || accepting_ != nullptr)
        return;
    accepting_ = new QSocketNotifier(socket_.descriptor(), QSocketNotifier::Read, this);
    connect(accepting_, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    // Starts that asked while this one was starting wait in the queue already.
    acceptConnections();
}

void SingleInstance::acceptConnections()
{
    for (int fd; (fd = socket_.accept()) >= 0;)
        new Connection(fd, this, [this](const QByteArray& token) { return bringToFront(token); });
}

FrontAnswer SingleInstance::bringToFront(const QByteArray& token)
{
    const FrontAnswer answer = canRaise_(token);
    // A dialog the window is waiting for comes up with it, on top.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* front = modal && modal != window_ && modal->isVisible() ? modal : window_;
    if (window_->isMinimized())
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->raise();
    if (front != window_) {
        window_->activateWindow();
        front->raise();
    }
    // On Wayland the compositor activates a window only for the token of the start that asked:
    // Qt's plugin sends the one in the environment with the next activation, so the front one's.
    const bool withToken = isWayland(QGuiApplication::platformName()) && !token.isEmpty();
    if (withToken)
        qputenv("XDG_ACTIVATION_TOKEN", token);
    front->activateWindow();
    if (withToken)
        qunsetenv("XDG_ACTIVATION_TOKEN");
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        activateOnX11(front, token);
    return answer;
}

} // namespace kw
