#pragma once

#include <QObject>

class QSocketNotifier;

namespace kw {

class MainWindow;

// Ends the session as Exit does when SIGTERM, SIGHUP or SIGINT arrives (read from the platform's
// signal pipe by the event loop, never in the handler) and when the session manager asks the
// program to save its data before the session ends.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(MainWindow& window);

private:
    QSocketNotifier* signals_ = nullptr;
};

} // namespace kw
