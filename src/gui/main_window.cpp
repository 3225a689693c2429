#include "main_window.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>

#include "editing/file_lists.h"
#include "launch/family_options.h"
#include "file_list_model.h"
#include "file_list_view.h"
#include "heading_label.h"
#include "layout.h"
#include "menu_bar.h"
#include "missing_look.h"
#include "project_combo_box.h"
#include "qt_services.h"
#include "room_needed.h"
#include "tool_tip.h"

// The icon is compiled into the static library kw_gui: naming its initialiser here links it into
// every program that builds the window, where a static initialiser alone would be dropped.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace kw {

QIcon programIcon()
{
    static const bool initialised = (initResources(), true);
    (void)initialised;
    QIcon icon;
    for (const char* file : {":/kestrune-wadbrook.png", ":/kestrune-wadbrook-48.png", ":/kestrune-wadbrook-256.png"})
        icon.addFile(QString::fromLatin1(file));
    return icon;
}

namespace {

// The window's own font where it is installed, otherwise the desktop's sans font. Named only when
// installed: a family that is missing makes Qt ask fontconfig for its substitutes at every font
// the window uses, which cost start-up about a millisecond.
QFont sansFont(qreal pointSize)
{
    static const bool installed =
        QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive);
    QFont font = QApplication::font();
    if (installed)
        font.setFamilies({QStringLiteral("MS Sans Serif"), font.family()});
    font.setPointSizeF(pointSize);
    return font;
}

QString local(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}

// The desktop's sans font is wider than the one the window was laid out for: a wrapped caption
// that does not fit its box gets a smaller size, down to 6 points, rather than being clipped.
void fitCaption(QLabel* label)
{
    QFont font = label->font();
    for (qreal size = font.pointSizeF(); size >= 6.0; size -= 0.25) {
        font.setPointSizeF(size);
        const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, label->width(), 10000),
                                                             Qt::TextWordWrap | Qt::AlignLeft, label->text());
        if (needed.height() <= label->height() && needed.width() <= label->width())
            break;
    }
    label->setFont(font);
}

// A caption as a menu shows it: every '&' as itself, not as the mark of an access key.
QString menuText(std::string_view text)
{
    return local(std::string(text)).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A command line as its tooltip shows it, in plain text: the line, then the response file's lines,
// cut as the lists' tooltips are.
QString commandText(Form1::PlayCommandLine line)
{
    std::string text = std::move(line.commandLine);
    if (!line.responseLines.empty()) {
        text += '\n';
        text.append(line.responseLines, 0, line.responseLines.size() - 1);
    }
    return shownToolTip(text);
}

// A command line as a tooltip shows it: commandText in lines of about a hundred characters.
QString commandToolTip(Form1::PlayCommandLine line)
{
    // Lines of about a hundred characters, broken at a space where there is one, so the tooltip
    // stays a readable block; shown as rich text that keeps these breaks and reads nothing in a
    // path as markup.
    constexpr qsizetype kLineShown = 100;
    QString shown = commandText(std::move(line));
    for (qsizetype start = 0;;) {
        const qsizetype end = shown.indexOf(QLatin1Char('\n'), start);
        const qsizetype lineEnd = end < 0 ? shown.size() : end;
        if (lineEnd - start <= kLineShown) {
            if (end < 0)
                break;
            start = end + 1;
            continue;
        }
        const qsizetype space = shown.lastIndexOf(QLatin1Char(' '), start + kLineShown);
        if (space > start) {
            shown[space] = QLatin1Char('\n');
            start = space + 1;
        } else {
            shown.insert(start + kLineShown, QLatin1Char('\n'));
            start += kLineShown + 1;
        }
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + shown.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

MainWindow::MainWindow(Form1& form, QtServices& services) : form_(form), services_(services)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    menuBar_ = new MenuBar(this);
    setMenuBar(menuBar_);
    buildControls();
    buildMenu();
    connectEvents();
    services_.setWindow(this);
    services_.beforeModal = [this] { refresh(); };

    // The menu bar in the form's font, not the desktop's larger menu font.
    menuBar()->setFont(client_->font());
    setFixedSize(client_->width(), client_->height() + menuBar()->sizeHint().height());
    placeOnScreen();

    // The keyboard starts at the project list (the style shows it there once the window is shown).
    Combo1_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // Centred, but never with its top or left edge (the title bar) off a screen it is larger than.
    const QRect room = screen->availableGeometry();
    const QPoint centred = room.center() - rect().center();
    move(std::max(centred.x(), room.left()), std::max(centred.y(), room.top()));
}

MainWindow::~MainWindow()
{
    services_.beforeModal = nullptr;
    services_.setWindow(nullptr);
}

void MainWindow::buildControls()
{
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->setFont(sansFont(8));
    setCentralWidget(client_);

    for (int i = 0; i < kLayoutCount; ++i) {
        const ControlRow& row = kLayout[i];
        QWidget* parent = row.parent ? control(row.parent) : client_;
        const QString caption = QString::fromLatin1(row.caption);
        QWidget* widget = nullptr;
        switch (row.kind) {
        case ControlKind::Label: {
            // The project's name over the window is the heading.
            auto* label = std::string_view(row.name) == "Label2" ? new HeadingLabel(parent) : new QLabel(parent);
            label->setText(caption);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = label;
            break;
        }
        case ControlKind::Frame:
            widget = new QGroupBox(caption, parent);
            break;
        case ControlKind::DropDownList:
            widget = new ProjectComboBox(parent);
            break;
        case ControlKind::Button: {
            auto* button = new QPushButton(caption, parent);
            // Enter presses the focused button, as Space does; outside a dialog Qt leaves Enter unused.
            button->setAutoDefault(true);
            widget = button;
            break;
        }
        case ControlKind::TextField:
            widget = new QLineEdit(parent);
            break;
        case ControlKind::List: {
            auto* view = new FileListView(parent);
            view->setFont(sansFont(9.75));
            widget = view;
            break;
        }
        }
        widget->setObjectName(QString::fromLatin1(row.name));
        controls_.emplace_back(row.name, widget);
        widget->setGeometry(pixels(row.left), pixels(row.top), pixels(row.width), pixels(row.height));
    }

    Label2_ = findChild<QLabel*>(QStringLiteral("Label2"));
    Label2_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2_->setWordWrap(false);
    Label2_->setFont(sansFont(12));
    Combo1_ = findChild<ProjectComboBox*>(QStringLiteral("Combo1"));
    exePath_ = findChild<QLineEdit*>(QStringLiteral("exePath"));
    IWAD_ = findChild<QLineEdit*>(QStringLiteral("IWAD"));
    Text1_ = findChild<QLineEdit*>(QStringLiteral("Text1"));
    exePath_->setReadOnly(true);
    IWAD_->setReadOnly(true);
    exePath_->setToolTip(local(form_.exePath.ToolTipText));
    IWAD_->setToolTip(local(form_.IWAD.ToolTipText));
    // Their frame's caption names both fields at once; a screen reader tells them apart by these.
    exePath_->setAccessibleName(QStringLiteral("ZDoom executable"));
    IWAD_->setAccessibleName(QStringLiteral("IWAD"));
    Text1_->installEventFilter(this);

    for (int i = 0; i < 2; ++i) {
        FileListView* view = findChild<FileListView*>(QStringLiteral("wadlist_%1").arg(i));
        lists_[static_cast<size_t>(i)] = view;
        models_[static_cast<size_t>(i)] = new FileListModel(
            form_.wadlist[static_cast<size_t>(i)],
            // The form, not the window: a list's focus may still ask as the window's QWidget part closes.
            [&form = form_](std::string_view text) { return form.namesMissingFile(text); }, this);
        view->setModel(models_[static_cast<size_t>(i)]);
        // Named by their frames' captions, "Custom PWADs" and "DeHackEd Patch".
        view->setAccessibleName(static_cast<QGroupBox*>(view->parentWidget())->title());
    }

    // The table's rows, grown where the fonts and the style need more room than they give.
    std::vector<RoomNeeded> needs;
    needs.reserve(static_cast<size_t>(kLayoutCount));
    for (const auto& [name, widget] : controls_)
        needs.push_back(roomNeeded(widget));
    const WindowLayout layout = layOut({kLayout, static_cast<size_t>(kLayoutCount)}, needs);
    for (size_t i = 0; i < controls_.size(); ++i) {
        const Placement& place = layout.controls[i];
        controls_[i].second->setGeometry(place.left, place.top, place.width, place.height);
    }
    client_->setFixedSize(pixels(kClientWidthTwips), layout.clientHeight);
    fitCaption(findChild<QLabel*>(QStringLiteral("Label1")));

    // Tab order follows the window from top left to bottom right.
    const char* order[] = {"Combo1",     "Command8",   "Command9",  "Command11",  "exePath",    "Command1",
                           "IWAD",       "Command10",  "wadlist_0", "Command5_0", "Command4_0", "Command2_0",
                           "Command3_0", "Command6_0", "wadlist_1", "Command5_1", "Command4_1", "Command2_1",
                           "Command3_1", "Command6_1", "Text1"};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(control(order[i]), control(order[i + 1]));
}

void MainWindow::buildMenu()
{
    struct Item {
        const char* name;
        const char* caption;
        void (Form1::*handler)();
    };
    const Item items[] = {{"play_click", "&Play", &Form1::play_click},
                          {"batch_click", "Save to Ba&tch", &Form1::batch_click},
                          {"info_click", "&Info", &Form1::info_click},
                          {"exit_click", "E&xit", &Form1::exit_click}};
    for (const Item& item : items) {
        QAction* action = menuBar()->addAction(QString::fromLatin1(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        const auto handler = item.handler;
        connect(action, &QAction::triggered, this, [this, handler] { run([this, handler] { (form_.*handler)(); }); });
    }
    // Play's tooltip is the command line it would start, made as the pointer comes to rest on it,
    // and its context menu copies that line.
    playAction_ = menuBar()->findChild<QAction*>(QStringLiteral("play_click"));
    menuBar()->installEventFilter(this);
    menuBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(menuBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (menuBar()->actionAt(at) == playAction_)
            showPlayMenu(menuBar()->mapToGlobal(at));
    });
    // From the keyboard: the Menu key or Shift+F10 on Play walked to, and F10 wherever the focus
    // is. F10 opens the menu bar's first menu in the desktop's other programs (under GNOME, whose
    // styles walk no menu bar with Alt, the one key that does), and nothing here answers to it.
    connect(menuBar_, &MenuBar::menuKeyPressed, this, [this](QAction* item) {
        if (item == playAction_)
            showPlayMenu();
    });
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this, [this] { showPlayMenu(); });
    // A screen reader reads the line the tooltip shows, made as it asks.
    menuBar_->describe(playAction_, [this] { return commandText(form_.playCommandLine()); });
}

void MainWindow::showPlayMenu(std::optional<QPoint> at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("playMenu"));
    menu.setToolTipsVisible(true);
    QAction* copy = menu.addAction(QStringLiteral("Copy Command Line"));
    copy->setObjectName(QStringLiteral("copyCommandLine_click"));
    copy->setEnabled(form_.playCommandLine().startable);
    connect(copy, &QAction::triggered, this, [this] { run([this] { form_.copyCommandLine_click(); }); });

    QMenu* from = menu.addMenu(QStringLiteral("Play from"));
    from->setObjectName(QStringLiteral("playFromMenu"));
    addMapItems(from);

    QMenu* skills = menu.addMenu(QStringLiteral("Skill"));
    skills->setObjectName(QStringLiteral("skillMenu"));
    auto* oneSkill = new QActionGroup(skills);
    for (int skill = 0; skill <= kHighestSkill; ++skill) {
        const std::string_view name = skill == 0 ? kPortsDefaultSkill : skillName(skill);
        QAction* item = skills->addAction(menuText(name));
        item->setObjectName(QStringLiteral("skill_%1").arg(skill));
        item->setCheckable(true);
        item->setChecked(form_.playFromSkill == skill);
        oneSkill->addAction(item);
        connect(item, &QAction::triggered, this, [this, skill] { form_.playFromSkill = skill; });
    }

    menu.addSeparator();
    const Form1::SavesApartItem state = form_.savesApartItem();
    QAction* saves = menu.addAction(QStringLiteral("Keep this project's saves apart"));
    saves->setObjectName(QStringLiteral("keepSavesApart_click"));
    saves->setCheckable(true);
    saves->setChecked(state.checked);
    saves->setEnabled(state.usable);
    saves->setToolTip(local(state.toolTip));
    connect(saves, &QAction::triggered, this, [this] { run([this] { form_.keepSavesApart_click(); }); });

    if (at)
        menu.exec(*at);
    else
        menuBar_->openBelow(menu, playAction_);
}

void MainWindow::addMapItems(QMenu* from)
{
    from->setToolTipsVisible(true);
    const Form1::PlayFromMaps found = form_.playFromMaps();
    for (const MapGroup& group : found.groups) {
        QMenu* into = from;
        if (!group.title.empty()) {
            into = from->addMenu(local(group.title));
            into->setObjectName(QStringLiteral("playFromGroup_%1").arg(from->actions().size() - 1));
            into->setToolTipsVisible(true);
        }
        for (size_t i = group.first; i < group.first + group.count; ++i) {
            const Form1::PlayFromMap& shown = found.maps[i];
            QAction* item = into->addAction(menuText(shown.caption));
            item->setObjectName(QStringLiteral("playFrom_") + local(shown.map.marker));
            if (!shown.unreachable.empty()) {
                item->setEnabled(false);
                item->setToolTip(local(shown.unreachable));
                continue;
            }
            const GameMap map = shown.map;
            // Its command line is made as the pointer comes to it: a menu of hundreds of maps would
            // otherwise build hundreds of them before it opens.
            connect(item, &QAction::hovered, this,
                    [this, item, map] { item->setToolTip(commandToolTip(form_.playFromCommandLine(map))); });
            connect(item, &QAction::triggered, this, [this, map] { run([this, map] { form_.playFrom_click(map); }); });
        }
    }
    if (found.maps.empty()) {
        QAction* none = from->addAction(QStringLiteral("No maps found in the project's files"));
        none->setObjectName(QStringLiteral("playFromNone"));
        none->setEnabled(false);
    }
    // The files the reader skipped are named, each with the reason as its tooltip.
    if (!found.skipped.empty())
        from->addSeparator();
    for (const SkippedFile& skipped : found.skipped) {
        QAction* item = from->addAction(QStringLiteral("Not read: ") + menuText(nameOfPath(skipped.file)));
        item->setObjectName(QStringLiteral("playFromSkipped"));
        item->setEnabled(false);
        item->setToolTip(local(skipped.file + "\n" + skipped.reason));
    }
}

QString MainWindow::playToolTip()
{
    return commandToolTip(form_.playCommandLine());
}

void MainWindow::connectEvents()
{
    struct Button {
        const char* name;
        void (Form1::*handler)();
    };
    const Button buttons[] = {{"Command8", &Form1::Command8_Click},
                              {"Command9", &Form1::Command9_Click},
                              {"Command11", &Form1::Command11_Click},
                              {"Command1", &Form1::Command1_Click},
                              {"Command10", &Form1::Command10_Click}};
    for (const Button& b : buttons) {
        const auto handler = b.handler;
        connect(static_cast<QPushButton*>(control(b.name)), &QPushButton::clicked, this,
                [this, handler] { run([this, handler] { (form_.*handler)(); }); });
    }

    struct ArrayButton {
        const char* name;
        void (Form1::*handler)(int16_t);
    };
    const ArrayButton arrays[] = {{"Command5", &Form1::Command5_Click},
                                  {"Command4", &Form1::Command4_Click},
                                  {"Command2", &Form1::Command2_Click},
                                  {"Command3", &Form1::Command3_Click},
                                  {"Command6", &Form1::Command6_Click}};
    for (const ArrayButton& b : arrays) {
        for (int16_t index = 0; index < 2; ++index) {
            const QString name = QStringLiteral("%1_%2").arg(QString::fromLatin1(b.name)).arg(index);
            const auto handler = b.handler;
            auto* button = findChild<QPushButton*>(name);
            if (handler == &Form1::Command4_Click)
                connect(button, &QPushButton::clicked, this, [this, index] { removeKeepingThePlace(index); });
            else
                connect(button, &QPushButton::clicked, this,
                        [this, handler, index] { run([this, handler, index] { (form_.*handler)(index); }); });
        }
    }

    connect(Combo1_, &QComboBox::activated, this,
            [this](int index) { run([this, index] { form_.Combo1.setListIndex(index); }); });
    connect(Text1_, &QLineEdit::textEdited, this,
            [this](const QString& text) { form_.Text1.Text = text.toLocal8Bit().toStdString(); });
    for (int index = 0; index < 2; ++index) {
        FileListView* view = lists_[static_cast<size_t>(index)];
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, index] { listSelectionChanged(index); });
        const auto list = static_cast<int16_t>(index);
        connect(view, &FileListView::filesDropped, this, [this, list](const QList<QByteArray>& paths) {
            std::vector<std::string> files;
            files.reserve(static_cast<size_t>(paths.size()));
            for (const QByteArray& path : paths)
                files.push_back(path.toStdString());
            run([this, list, &files] { dropFiles(form_, list, files); });
        });
        // The Delete key presses Remove, which does nothing while Remove can't be used.
        auto* remove = findChild<QPushButton*>(QStringLiteral("Command4_%1").arg(index));
        connect(view, &FileListView::deletePressed, remove, &QPushButton::click);
    }
}

void MainWindow::removeKeepingThePlace(int16_t index)
{
    // The first selected entry is where the removed ones began.
    const ListBox& entries = form_.wadlist[static_cast<size_t>(index)];
    const int before = entries.ListCount();
    int first = 0;
    while (first < before && !entries.Selected(first))
        ++first;
    run([this, index] { form_.Command4_Click(index); });
    // The keyboard goes on from there, or from the last entry when the list's end went: the view's
    // current entry, which selects nothing.
    const int after = entries.ListCount();
    if (after < before && after > 0)
        list(index)->setCurrentRow(std::min(first, after - 1));
}

QWidget* MainWindow::control(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void MainWindow::run(const std::function<void()>& handler)
{
    ++running_;
    try {
        handler();
    } catch (const SessionEnded&) {
        // The command's dialog was abandoned as the session ends: there is nothing to tell.
    } catch (const VbError& error) {
        // Named as the settings message names a file it could not write: the file, then the reason.
        showUncaught(error.path().empty() ? error.reason() : error.path() + "\r" + error.reason());
    } catch (const std::exception& error) {
        showUncaught(error.what());
    }
    --running_;
    if (!closed_)
        refresh();
    // The last command has unwound from its dialogs' event loops: now the window may close.
    if (sessionEnding_ && running_ == 0 && !closed_)
        QTimer::singleShot(0, this, &MainWindow::finishSession);
    if (running_ == 0 && !waiting_.empty() && !sessionEnding_)
        QTimer::singleShot(0, this, [this] {
            for (auto& handler : std::exchange(waiting_, {}))
                runWhenIdle(std::move(handler));
        });
}

void MainWindow::runWhenIdle(std::function<void()> handler)
{
    if (closed_ || sessionEnding_)
        return;
    if (running_ > 0) {
        waiting_.push_back(std::move(handler));
        return;
    }
    run(handler);
}

void MainWindow::showUncaught(const std::string& message)
{
    // Once the session ends the dialogs service holds it for standard error instead.
    services_.MsgBox(message, vbCritical, kAppTitle);
}

void MainWindow::endSession()
{
    if (sessionEnding_)
        return;
    sessionEnding_ = true;
    services_.abandonDialogs();
    // With no command running nothing needs to unwind, and the session manager wants the data now.
    finishSession();
}

void MainWindow::finishSession()
{
    if (running_ == 0 && !closed_)
        close();
}

void MainWindow::refresh()
{
    // A heading too long for its line is cut at the end, the whole of it in the tooltip.
    const QString heading = local(form_.Label2.Caption);
    const QString shownHeading =
        elidedAtEnd(Label2_->fontMetrics(), heading, Label2_->width(), Label2_->layoutDirection());
    if (Label2_->text() != shownHeading)
        Label2_->setText(shownHeading);
    const QString headingTip = shownHeading == heading ? QString() : heading;
    if (Label2_->toolTip() != headingTip)
        Label2_->setToolTip(headingTip);
    // A screen reader reads the whole name, not the cut one.
    if (Label2_->accessibleName() != heading)
        Label2_->setAccessibleName(heading);
    if (shownProjects_ != form_.Combo1.revision()) {
        shownProjects_ = form_.Combo1.revision();
        QStringList names;
        names.reserve(form_.Combo1.ListCount());
        for (const auto& name : form_.Combo1.items())
            names << local(name);
        const QSignalBlocker blocker(Combo1_);
        Combo1_->clear();
        Combo1_->addItems(names);
    }
    if (Combo1_->currentIndex() != form_.Combo1.ListIndex()) {
        const QSignalBlocker blocker(Combo1_);
        Combo1_->setCurrentIndex(form_.Combo1.ListIndex());
    }
    const auto showText = [](QLineEdit* edit, const std::string& text) {
        const QString value = local(text);
        if (edit->text() != value)
            edit->setText(value);
    };
    Combo1_->updateToolTip();
    showText(exePath_, form_.exePath.Text);
    showText(IWAD_, form_.IWAD.Text);
    showText(Text1_, form_.Text1.Text);
    showFound(exePath_, form_.exePath, checkedExe_,
              [this](const std::string& text) { return form_.namesMissingProgram(text); });
    showFound(IWAD_, form_.IWAD, checkedIwad_,
              [this](const std::string& text) { return form_.namesMissingFile(text); });
    refreshList(0);
    refreshList(1);
    showUsable();
}

void MainWindow::showUsable()
{
    for (const auto& [name, widget] : controls_) {
        const bool usable = form_.isUsable(name);
        if (auto* view = qobject_cast<FileListView*>(widget))
            view->setTakesDrops(usable);
        else
            widget->setEnabled(usable);
    }
}

void MainWindow::showFound(QLineEdit* edit, const TextBox& field, std::optional<std::string>& checked,
                           const std::function<bool(const std::string&)>& isMissing)
{
    // Checked when the text changes and when the window becomes active again.
    if (checked == field.Text)
        return;
    checked = field.Text;
    const bool missing = isMissing(field.Text);
    const QPalette palette = QApplication::palette(edit);
    edit->setPalette(missing ? missingFilePalette(palette) : palette);
    const QFont font = client_->font();
    edit->setFont(missing ? missingFileFont(font) : font);
    const QString tip = local(field.ToolTipText);
    edit->setToolTip(missing ? tip + QStringLiteral("\nFile not found") : tip);
}

void MainWindow::recheckFiles()
{
    checkedExe_.reset();
    checkedIwad_.reset();
    for (FileListModel* model : models_)
        model->recheckFiles();
    refresh();
}

void MainWindow::showProgramIcon()
{
    if (std::exchange(iconShown_, true))
        return;
    // The application's icon, so that every dialog carries it too.
    QApplication::setWindowIcon(programIcon());
}

bool MainWindow::event(QEvent* event)
{
    // Decoding the icon's three sizes (and on X11 sending them) costs about as much as building
    // the window: it comes once the window has been painted, or a second after it was shown when
    // it is not painted (a start minimised), and the desktop shows it a moment later.
    if (!iconShown_ && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, &MainWindow::showProgramIcon);
    if (!iconShown_ && event->type() == QEvent::Show)
        QTimer::singleShot(std::chrono::seconds(1), this, &MainWindow::showProgramIcon);
    // Styles draw the focus only once a key has moved it (and Qt forgets that as a window is
    // shown): from the start, the player sees where the keyboard is.
    if (event->type() == QEvent::Show)
        setAttribute(Qt::WA_KeyboardFocusChange);
    // A file moved in a file manager meanwhile shows as soon as the player comes back.
    if (event->type() == QEvent::WindowActivate && !closed_)
        recheckFiles();
    return QMainWindow::event(event);
}

void MainWindow::refreshList(int index)
{
    const auto i = static_cast<size_t>(index);
    const ListBox& model = form_.wadlist[i];
    FileListView* view = lists_[i];
    const bool changed = models_[i]->refresh();
    if (changed || shownSelection_[i] != model.selectionRevision()) {
        shownSelection_[i] = model.selectionRevision();
        QItemSelection selection;
        const auto& entries = model.entries();
        // Visited up to the last selected entry only: with none (a project just loaded) no row is.
        const auto selectedCount = static_cast<size_t>(model.SelCount());
        size_t seen = 0;
        for (size_t row = 0; seen < selectedCount && row < entries.size();) {
            if (!entries[row].selected) {
                ++row;
                continue;
            }
            size_t end = row;
            while (end + 1 < entries.size() && entries[end + 1].selected)
                ++end;
            seen += end - row + 1;
            selection.select(models_[i]->index(static_cast<int>(row)), models_[i]->index(static_cast<int>(end)));
            row = end + 1;
        }
        QItemSelectionModel* shown = view->selectionModel();
        {
            // Unheard, so that the view repaints once instead of measuring every range it is told
            // of, and the change is not taken for the user's.
            const QSignalBlocker blocker(shown);
            // Clearing first spares Qt comparing every old range with every new one, which is quadratic.
            shown->clearSelection();
            shown->select(selection, QItemSelectionModel::Select);
            // The keyboard goes on from a selected entry, as after a move it would on the desktop.
            const int current = view->currentRow();
            const bool onSelected = current >= 0 && static_cast<size_t>(current) < entries.size() &&
                                    entries[static_cast<size_t>(current)].selected;
            if (!selection.isEmpty() && !onSelected)
                view->setCurrentRow(selection.first().top());
        }
        view->viewport()->update();
    }
    view->setSummary(model.ToolTipText);
}

void MainWindow::listSelectionChanged(int index)
{
    const auto i = static_cast<size_t>(index);
    ListBox& model = form_.wadlist[i];
    std::vector<char> selected(static_cast<size_t>(model.ListCount()), 0);
    for (const QItemSelectionRange& range : lists_[i]->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (row >= 0 && row < model.ListCount())
                selected[static_cast<size_t>(row)] = 1;
        }
    }
    for (int row = 0; row < model.ListCount(); ++row)
        model.setSelected(row, selected[static_cast<size_t>(row)] != 0);
    shownSelection_[i] = model.selectionRevision();
    run([this, index] { form_.wadlist_Click(static_cast<int16_t>(index)); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == menuBar() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (menuBar()->actionAt(help->pos()) == playAction_ && playAction_ != nullptr) {
            QToolTip::showText(help->globalPos(), playToolTip(), menuBar(), menuBar()->actionGeometry(playAction_));
            return true;
        }
    }
    // A menu that closes gives the focus back, which is no GotFocus: the text stays as it was.
    if (watched == Text1_ && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        form_.Text1_GotFocus();
        // After a mouse press has placed the cursor, so that the whole text stays selected.
        QTimer::singleShot(0, Text1_, [this] {
            const QString text = Text1_->text();
            const std::string& bytes = form_.Text1.Text;
            const auto start = static_cast<size_t>(std::max(0, form_.Text1.SelStart));
            const auto length = static_cast<size_t>(std::max(0, form_.Text1.SelLength));
            const int from = static_cast<int>(local(bytes.substr(0, std::min(start, bytes.size()))).size());
            const int count = static_cast<int>(local(bytes.substr(std::min(start, bytes.size()), length)).size());
            Text1_->setSelection(from, std::min(count, static_cast<int>(text.size()) - from));
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (services_.dialogOpen() && !closed_) {
        // Asked to close from inside a dialog's event loop (a quit from outside): the dialog's
        // command is abandoned first, and the window closes once it has unwound.
        event->ignore();
        endSession();
        return;
    }
    if (!closed_) {
        closed_ = true;
        run([this] { form_.Form_Unload(); });
        services_.writeHeldLines();
    }
    event->accept();
}

} // namespace kw
