#include "gui_fixture.h"

#include <filesystem>

namespace kw::test {

void WindowTest::SetUp()
{
    savedWorkingDirectory = std::filesystem::current_path().string();
    dir = std::make_unique<TempDir>();
    services.script.programDirectory = dir->path();
}

void WindowTest::start(QtServices& with)
{
    form = std::make_unique<Form1>(with);
    window = std::make_unique<MainWindow>(*form, with);
    window->run([this] { form->Form_Load(); });
    window->show();
    QApplication::processEvents();
}

void WindowTest::TearDown()
{
    window.reset();
    form.reset();
    std::filesystem::current_path(savedWorkingDirectory);
    dir.reset();
}

} // namespace kw::test
