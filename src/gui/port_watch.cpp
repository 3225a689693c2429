#include "port_watch.h"

#include <QSocketNotifier>

#include "main_window.h"
#include "platform/posix_platform.h"

namespace kw {

PortWatch::PortWatch(PosixPlatform& system, MainWindow& window) : QObject(&window), system_(system), window_(window)
{
    if (system_.eventDescriptor() < 0)
        return;
    notifier_ = new QSocketNotifier(system_.eventDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PortWatch::portsChanged);
}

void PortWatch::portsChanged()
{
    for (PortEnding& ending : system_.takeEndings())
        window_.runWhenIdle([this, ending = std::move(ending)] { window_.form().Port_Ended(ending); });
}

} // namespace kw
