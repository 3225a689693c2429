#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace kw {

class MainWindow;
class QtServices;

// Ends the session as Exit does when SIGTERM, SIGHUP or SIGINT arrives (read from the platform's
// signal pipe by the event loop, never in the handler) and when the session manager asks the
// program to save its data before the session ends.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(MainWindow& window);
    // Before there is a window (a second start showing that the open copy does not answer): an end
    // signal abandons the dialogs, so the message closes and the start ends as after its OK.
    explicit SessionEnd(QtServices& dialogs);

private:
    void onEndSignal(std::function<void()> end);

    QSocketNotifier* signals_ = nullptr;
};

} // namespace kw
