#pragma once

#include <chrono>
#include <string>

namespace kw {

// Whether the Wayland compositor offers its clients the global of that interface
// ("xdg_activation_v1"), asked over a connection of its own: the display is a socket's name in
// XDG_RUNTIME_DIR or its absolute path, the session's (WAYLAND_DISPLAY) when empty. False when no
// compositor answers there before the wait is over.
bool waylandCompositorOffers(const std::string& interfaceName, const std::string& display,
                             std::chrono::milliseconds wait);

} // namespace kw
