// The game the window holds, for every command that starts or saves one.
#include "game.h"

#include "window/form1.h"

namespace kw {

Game Form1::currentGame() const
{
    return {.executable = exePath.Text,
            .iwad = IWAD.Text,
            .pwads = wadlist[0].entries(),
            .patches = wadlist[1].entries(),
            .parameters = Text1.Text};
}

} // namespace kw
