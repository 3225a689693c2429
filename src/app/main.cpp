#include <QApplication>

#include "gui/main_window.h"
#include "gui/qt_services.h"
#include "window/form1.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrune-wadbrook"));
    QApplication::setWindowIcon(kw::programIcon());
    QApplication::setDesktopFileName(QStringLiteral("kestrune-wadbrook"));

    kw::QtServices services;
    kw::Form1 form(services);
    kw::MainWindow window(form, services);
    window.run([&form] { form.Form_Load(); });
    window.show();
    return QApplication::exec();
}
