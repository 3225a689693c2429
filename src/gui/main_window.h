#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QIcon>
#include <QMainWindow>

#include "window/form1.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace kw {

// The program's icon in every size it ships (18, 48 and 256 pixels), for the desktop to choose from.
// The window sets it as the application's icon once it has been painted.
QIcon programIcon();

class FileListModel;
class FileListView;
class ProjectComboBox;
class QtServices;

// The real window: built from the window table, it forwards each user event to the Form1 handler
// of the same name and, after every handler and before every modal dialog, shows the model again.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Form1& form, QtServices& services);
    ~MainWindow() override;

    // Shows the model's state in the widgets.
    void refresh();
    // Runs a handler as a user event: an error that no handler caught is shown, then the window refreshes.
    void run(const std::function<void()>& handler);
    // Runs it as run does once no command is running (at once when none is), so that an event from
    // outside never breaks into a command's dialog; dropped once the window has closed.
    void runWhenIdle(std::function<void()> handler);
    Form1& form() const { return form_; }

    // The session ends (a signal, the session manager): open dialogs are abandoned, then the
    // window closes as Exit closes it, once every command they belonged to has unwound. Only the
    // first call counts.
    void endSession();
    // Closes the window as Exit does unless it is closed already or a command is still running.
    void finishSession();

    QWidget* control(const char* name) const;
    // Play's context menu at the point on the screen: Copy Command Line, "Play from" the project's
    // maps (read as it opens), "Skill" and "Keep this project's saves apart". Returns once it closed.
    void showPlayMenu(const QPoint& at);
    FileListView* list(int index) const { return lists_[static_cast<size_t>(index)]; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void connectEvents();
    void refreshList(int index);
    // Remove (Command4_Click), after which the entry at the first removed place is current.
    void removeKeepingThePlace(int16_t index);
    void placeOnScreen();
    void listSelectionChanged(int index);
    void showUncaught(const std::string& message);
    // Draws the field as missing when its file is, once per text until recheckFiles.
    void showFound(QLineEdit* edit, const TextBox& field, std::optional<std::string>& checked,
                   const std::function<bool(const std::string&)>& isMissing);
    void recheckFiles();
    // Enables each control, or lets each list take drops, as far as the model says it can be used now.
    void showUsable();
    void showProgramIcon();
    // Play's tooltip: the command line it would start now, cut as the lists' tooltips are.
    QString playToolTip();
    // "Play from"'s items: the maps in their groups, or that there are none, and the files not read.
    void addMapItems(QMenu* from);

    Form1& form_;
    QtServices& services_;
    QWidget* client_ = nullptr;
    // Every control of the window table, by its name.
    std::vector<std::pair<std::string_view, QWidget*>> controls_;
    QLabel* Label2_ = nullptr;
    ProjectComboBox* Combo1_ = nullptr;
    QLineEdit* exePath_ = nullptr;
    QLineEdit* IWAD_ = nullptr;
    QLineEdit* Text1_ = nullptr;
    QAction* playAction_ = nullptr;
    std::array<FileListView*, 2> lists_ {};
    std::array<FileListModel*, 2> models_ {};
    std::array<uint64_t, 2> shownSelection_ {};
    uint64_t shownProjects_ = ~uint64_t {0};
    // The field texts last checked for a missing file.
    std::optional<std::string> checkedExe_;
    std::optional<std::string> checkedIwad_;
    bool closed_ = false;
    bool iconShown_ = false;
    bool sessionEnding_ = false;
    // Handlers running: more than one while a dialog's event loop runs another.
    int running_ = 0;
    // Events from outside that came while a command was running.
    std::vector<std::function<void()>> waiting_;
};

} // namespace kw
