#pragma once

namespace kw {

// SIGTERM, SIGHUP and SIGINT end the session as Exit does. Their handler only writes the signal's
// number into a pipe whose read end the window's event loop watches; everything else runs there.
// Returns that read end (the same one on every call), or -1 when no pipe could be made, in which
// case the signals keep their default effect. Both ends are close-on-exec, so a started port
// inherits neither. A signal its parent ignored (nohup) stays ignored.
int holdEndSignals();

// One signal number taken from the pipe, or 0 when none is pending.
int takeEndSignal();

} // namespace kw
