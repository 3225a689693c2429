#pragma once

#include <QObject>

class QSocketNotifier;

namespace kw {

class MainWindow;
class PosixPlatform;

// Watches the ports that Play started from the window's event loop: their output is relayed as
// it comes, and each port's end reaches Form1::Port_Ended once no command is running.
class PortWatch : public QObject {
    Q_OBJECT
public:
    PortWatch(PosixPlatform& system, MainWindow& window);

private:
    void portsChanged();

    PosixPlatform& system_;
    MainWindow& window_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kw
