#pragma once

#include <functional>
#include <map>

#include <QObject>

#include "platform/posix_platform.h"

class QSocketNotifier;

namespace kw {

class MainWindow;

// Watches the ports that Play started from the window's event loop, one QSocketNotifier for each
// descriptor the platform names (a port's relay tells its end and last lines through one): each
// port's end reaches Form1::Port_Ended once no command is running.
class PortWatch : public QObject, private DescriptorWatch {
    Q_OBJECT
public:
    PortWatch(PosixPlatform& system, MainWindow& window);
    ~PortWatch() override;

private:
    void watch(int fd, std::function<void()> whenReadable) override;
    void unwatch(int fd) override;
    void endingsWaiting() override;
    void handEndingsOn();

    PosixPlatform& system_;
    MainWindow& window_;
    std::map<int, QSocketNotifier*> notifiers_;
    bool endingsQueued_ = false;
};

} // namespace kw
