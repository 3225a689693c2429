#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "window/services.h"

class QWidget;

namespace kw {

// The user's dialogs as Qt shows them. Before every dialog the window refreshes itself, so the
// user sees the state that a question is about.
class QtServices : public Dialogs {
public:
    QtServices() = default;
    // Writes what is still held.
    ~QtServices() override;
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

    bool ShowOpen(CommonDialog& dialog, const DialogStart& start) override;
    bool ShowSave(CommonDialog& dialog, const DialogStart& start) override;
    int MsgBox(const std::string& prompt, int style, const std::string& title) override;
    int MsgBoxWithDetails(const std::string& prompt, int style, const std::string& title,
                          const std::string& details) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title) override;
    void CloseWindow() override;
    void SetClipboardText(const std::string& text) override;

    void setWindow(QWidget* window) { window_ = window; }
    std::function<void()> beforeModal;

    // The session is ending: every open dialog closes, and from now on each dialog answers at once
    // without showing, as the core says an abandoned dialog answers (window/dialog_rules.h); an OK
    // box's text is held for standard error instead.
    void abandonDialogs();
    // Writes the held texts to standard error, never waiting for it: called once the closing has
    // saved, so that an output nobody reads can't come before the save.
    void writeHeldLines();
    // True while one of the dialogs runs its own event loop.
    bool dialogOpen() const { return dialogsOpen_ > 0; }

protected:
    // The modal dialogs themselves, shown once the window has refreshed; tests answer them from a script.
    virtual bool execFileDialog(CommonDialog& dialog, bool save, const DialogStart& start);
    // details: the text behind "Show Details...", none when empty.
    virtual int execMessageBox(const std::string& prompt, int style, const std::string& title,
                               const std::string& details);
    virtual std::optional<std::string> execInputBox(const std::string& prompt, const std::string& title);

private:
    void prepare();
    bool showFileDialog(CommonDialog& dialog, bool save, const DialogStart& start);
    // Runs a dialog, counted as open while it runs.
    template <class Show>
    auto whileOpen(Show show);

    QWidget* window_ = nullptr;
    bool abandoned_ = false;
    // "title: text" of each abandoned OK box, in order.
    std::vector<std::string> heldLines_;
    int dialogsOpen_ = 0;
};

// "desc|pat;pat|desc|pat" as Qt name filters "desc (pat pat)".
QStringList nameFiltersOf(const std::string& filter);

// A message's CR LF and lone CR joins as line breaks.
QString messageText(const std::string& prompt);

} // namespace kw
