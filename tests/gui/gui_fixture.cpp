/*
 * Gives each test a fresh temporary folder, builds the form and its window on request, and tears
 * everything down in reverse order.
 */
#include "gui_fixture.h"

namespace kw::test {

void WindowTest::SetUp()
{
    dir = std::make_unique<TempDir>();
    services.script.programDirectory = dir->path();
}

void WindowTest::start(QtServices& with)
{
    form = std::make_unique<Form1>(with, services.script);
    window = std::make_unique<MainWindow>(*form, with);
    // Form_Load runs through the window, so the window must already exist.
    window->run([this] { form->Form_Load(); });
    window->show();
    QApplication::processEvents();
}

void WindowTest::TearDown()
{
    window.reset();
    form.reset();
    dir.reset();
}

} // namespace kw::test
