/*
 * Connects the platform's descriptor watching to Qt's event loop. Each watched descriptor has a
 * notifier in a map, while announced endings go through one queued handEndingsOn call to the
 * window's runWhenIdle.
 */
#include "port_watch.h"

#include <QSocketNotifier>

#include "main_window.h"

namespace kw {

PortWatch::PortWatch(PosixPlatform& system, MainWindow& window) : QObject(&window), system_(system), window_(window)
{
    system_.watchDescriptors(this);
}

PortWatch::~PortWatch()
{
    system_.watchDescriptors(nullptr);
}

void PortWatch::watch(int fd, std::function<void()> whenReadable)
{
    // Without this a second watch on the same descriptor would overwrite the map entry and leave
    // the old notifier enabled.
    unwatch(fd);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [whenReadable = std::move(whenReadable)] { whenReadable(); });
    notifiers_[fd] = notifier;
}

void PortWatch::unwatch(int fd)
{
    const auto it = notifiers_.find(fd);
    if (it == notifiers_.end())
        return;
    // It may be the notifier whose call is running now: off at once, gone once that call is over.
    it->second->setEnabled(false);
    it->second->deleteLater();
    notifiers_.erase(it);
}

void PortWatch::endingsWaiting()
{
    if (endingsQueued_)
        return;
    endingsQueued_ = true;
    QMetaObject::invokeMethod(this, &PortWatch::handEndingsOn, Qt::QueuedConnection);
}

void PortWatch::handEndingsOn()
{
    // Cleared before the endings are taken, so that one announced while these are handed on queues
    // another call.
    endingsQueued_ = false;
    for (PortEnding& ending : system_.takeEndings())
        window_.runWhenIdle([this, ending = std::move(ending)] { window_.form().Port_Ended(ending); });
}

} // namespace kw
