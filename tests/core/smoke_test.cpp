/*
 * Loads the form without preparing a launch.ini and checks the one it writes.
 */
#include "support/fixture.h"

namespace kw::test {

using StartUp = FormTest;

TEST_F(StartUp, FirstRunWritesTheBuiltInRegistry)
{
    form->Form_Load();
    EXPECT_TRUE(services.messages.empty());
    // Compares exact bytes, so the spaces around the numbers count.
    EXPECT_EQ(readBytes(dir->file("launch.ini")), crlf({"-1 ", " 1 ", "ZDoom/Ultimate Doom", "doom.cfg"}));
}

} // namespace kw::test
