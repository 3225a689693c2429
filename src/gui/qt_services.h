#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "platform/posix_platform.h"

class QWidget;

namespace kw {

// The modal services as Qt shows them. Before every dialog the window refreshes itself, so the
// user sees the state that a question is about.
class QtServices : public PosixPlatform {
public:
    bool ShowOpen(CommonDialog& dialog) override;
    bool ShowSave(CommonDialog& dialog) override;
    int MsgBox(const std::string& prompt, int style, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title) override;
    void CloseWindow() override;

    void setWindow(QWidget* window) { window_ = window; }
    std::function<void()> beforeModal;

protected:
    // The modal dialogs themselves, shown once the window has refreshed; tests answer them from a script.
    virtual bool execFileDialog(CommonDialog& dialog, bool save);
    virtual int execMessageBox(const std::string& prompt, int style, const std::string& title);
    virtual std::string execInputBox(const std::string& prompt, const std::string& title);

private:
    void prepare();

    QWidget* window_ = nullptr;
};

// "desc|pat;pat|desc|pat" as Qt name filters "desc (pat pat)".
QStringList nameFiltersOf(const std::string& filter);

// A message's CR LF and lone CR joins as line breaks.
QString messageText(const std::string& prompt);

} // namespace kw
