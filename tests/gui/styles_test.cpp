#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextLayout>

#include "gui/file_list_view.h"
#include "gui/layout.h"
#include "gui/project_combo_box.h"
#include "gui/room_needed.h"
#include "gui_fixture.h"

namespace kw::test {
namespace {

// The desktop fonts the window is drawn in: Debian's default, KDE's and many distributions', GNOME's.
const char* const kFamilies[] = {"DejaVu Sans", "Noto Sans", "Cantarell"};

// The style Qt started with (a platform theme's own, where one is in use), then Fusion and the
// adwaita-qt6 styles.
QStringList stylesToCheck()
{
    QStringList styles {QApplication::style()->name()};
    for (const char* name : {"Fusion", "Adwaita", "Adwaita-Dark"}) {
        if (!styles.contains(QString::fromLatin1(name), Qt::CaseInsensitive))
            styles << QString::fromLatin1(name);
    }
    return styles;
}

QImage drawn(QWidget* widget)
{
    QApplication::processEvents();
    return widget->grab().toImage();
}

// The lightness of the row's text: of its pixel furthest from the row's background colour.
int inkLightness(const QImage& image, const QRect& row, const QColor& background)
{
    int furthest = -1;
    int lightness = background.lightness();
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            const int l = image.pixelColor(x, y).lightness();
            if (std::abs(l - background.lightness()) > furthest) {
                furthest = std::abs(l - background.lightness());
                lightness = l;
            }
        }
    }
    return lightness;
}

// The window drawn in one style and desktop font after another; the application's own are put back after.
class StylesTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        style_ = QApplication::style()->name();
        font_ = QApplication::font();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        QApplication::setStyle(style_);
        QApplication::setFont(font_);
    }

    // Builds the window anew in this style and desktop font; false when either is not installed.
    bool startIn(const QString& style, const char* family)
    {
        WindowTest::TearDown();
        WindowTest::SetUp();
        if (!QStyleFactory::keys().contains(style, Qt::CaseInsensitive)) {
            ADD_FAILURE() << "no style " << style.toStdString() << ": install adwaita-qt6 (scripts/setup.sh test)";
            return false;
        }
        if (!QFontDatabase::families().contains(QString::fromLatin1(family))) {
            ADD_FAILURE() << "no font " << family << ": install fonts-noto-core and fonts-cantarell";
            return false;
        }
        QApplication::setStyle(style);
        QApplication::setFont(QFont(QString::fromLatin1(family), 10));
        start();
        window->activateWindow();
        QApplication::processEvents();
        return true;
    }

private:
    QString style_;
    QFont font_;
};

} // namespace

// Catches a caption, field, list row or drop-down clipped because the table's row is shorter than
// the font and the style need (Noto Sans cut the frames' captions, the adwaita styles the fields),
// a button whose caption and access-key underline are cut by the style's padding, and a menu bar
// in another font than the window's.
TEST_F(StylesTest, EveryCaptionFieldRowAndDropDownHasTheRoomItsFontNeeds)
{
    for (const QString& style : stylesToCheck()) {
        for (const char* family : kFamilies) {
            SCOPED_TRACE(style.toStdString() + ", " + family);
            if (!startIn(style, family))
                continue;
            form->wadlist[0].AddItem("\"/games/maps/jpgy.wad\"");
            window->refresh();
            for (int i = 0; i < kLayoutCount; ++i) {
                SCOPED_TRACE(kLayout[i].name);
                QWidget* control = widget<QWidget>(kLayout[i].name);
                if (auto* label = qobject_cast<QLabel*>(control)) {
                    EXPECT_LE(label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height(),
                              label->height());
                } else if (qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control)) {
                    EXPECT_LE(control->sizeHint().height(), control->height());
                } else if (auto* button = qobject_cast<QPushButton*>(control)) {
                    QStyleOptionButton option;
                    option.initFrom(button);
                    const QRect contents =
                        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                    EXPECT_LE(button->fontMetrics().height(), contents.height());
                } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
                    const QRect caption = captionRect(frame);
                    for (QWidget* inside : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                        const bool under =
                            inside->x() < caption.right() + 1 && inside->geometry().right() >= caption.left();
                        if (under && inside->isVisible()) {
                            EXPECT_GE(inside->y(), caption.bottom() + 1) << inside->objectName().toStdString();
                        }
                    }
                } else if (auto* list = qobject_cast<FileListView*>(control)) {
                    EXPECT_GE(list->visualRect(list->model()->index(0, 0)).height(), list->sizeHintForRow(0));
                }
            }
            EXPECT_EQ(window->menuBar()->font(), widget<QWidget>("client")->font());
            EXPECT_EQ(widget<QWidget>("client")->width(), 483);
        }
    }
}

// Catches a missing PWAD or IWAD that looks like a present one under some style: the adwaita styles
// draw an unfocused list in the same grey as the disabled colour a missing entry had.
TEST_F(StylesTest, AMissingFileLooksMissingUnderEveryStyle)
{
    for (const QString& style : stylesToCheck()) {
        SCOPED_TRACE(style.toStdString());
        if (!startIn(style, "DejaVu Sans"))
            continue;
        const std::string file = dir->file("map.wad");
        writeBytes(file, "PWAD");
        form->wadlist[0].AddItem("\"" + file + "\"");
        form->IWAD.Text = "\"" + file + "\"";
        window->refresh();
        FileListView* view = window->list(0);
        auto* iwad = widget<QLineEdit>("IWAD");
        const QRect row = view->visualRect(view->model()->index(0, 0));
        const QColor base = view->palette().color(QPalette::Base);
        struct Drawn {
            QImage focused, unfocused, field;
        };
        const auto draw = [&] {
            Drawn d;
            view->setFocus(Qt::TabFocusReason);
            d.focused = drawn(view->viewport());
            widget<QWidget>("Text1")->setFocus(Qt::TabFocusReason);
            d.unfocused = drawn(view->viewport());
            d.field = drawn(iwad);
            return d;
        };
        const Drawn present = draw();
        std::remove(file.c_str());
        QEvent activated(QEvent::WindowActivate);
        QApplication::sendEvent(window.get(), &activated);
        const Drawn missing = draw();

        EXPECT_NE(present.focused, missing.focused);
        EXPECT_NE(present.unfocused, missing.unfocused);
        EXPECT_NE(present.field, missing.field);
        EXPECT_TRUE(iwad->font().italic());
        // Told apart by their colours as well, in the list with and without the focus.
        EXPECT_GE(std::abs(inkLightness(present.focused, row, base) - inkLightness(missing.focused, row, base)), 30);
        EXPECT_GE(std::abs(inkLightness(present.unfocused, row, base) - inkLightness(missing.unfocused, row, base)),
                  30);
    }
}

// Catches focus that can't be seen: the menu bar's item walked from the keyboard drawn like the
// others, a list with the focus (empty or not) drawn as without it, and no focus frame on the
// project list as the window starts.
TEST_F(StylesTest, TheFocusCanBeSeenUnderEveryStyle)
{
    for (const QString& style : stylesToCheck()) {
        SCOPED_TRACE(style.toStdString());
        if (!startIn(style, "DejaVu Sans"))
            continue;
        auto* combo = widget<QWidget>("Combo1");
        ASSERT_EQ(QApplication::focusWidget(), combo);
        const QImage comboFocused = drawn(combo);

        // Walked by Alt and the arrows where the style walks a menu bar so (the adwaita styles
        // leave Alt alone, as GNOME does).
        QMenuBar* menuBar = window->menuBar();
        if (menuBar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, menuBar)) {
            const QList<QAction*> items = menuBar->actions();
            const QImage menuBefore = drawn(menuBar);
            QTest::keyClick(combo, Qt::Key_Alt);
            ASSERT_TRUE(menuBar->hasFocus());
            ASSERT_EQ(menuBar->activeAction(), items[0]);
            const QImage onPlay = drawn(menuBar);
            EXPECT_NE(onPlay.copy(menuBar->actionGeometry(items[0])),
                      menuBefore.copy(menuBar->actionGeometry(items[0])));
            QTest::keyClick(menuBar, Qt::Key_Right);
            ASSERT_EQ(menuBar->activeAction(), items[1]);
            const QImage onBatch = drawn(menuBar);
            EXPECT_EQ(onBatch.copy(menuBar->actionGeometry(items[0])),
                      menuBefore.copy(menuBar->actionGeometry(items[0])));
            EXPECT_NE(onBatch.copy(menuBar->actionGeometry(items[1])),
                      menuBefore.copy(menuBar->actionGeometry(items[1])));
            QTest::keyClick(menuBar, Qt::Key_Escape);
            EXPECT_EQ(QApplication::focusWidget(), combo);
        }

        FileListView* view = window->list(1);
        view->setFocus(Qt::TabFocusReason);
        const QImage emptyFocused = drawn(view);
        widget<QWidget>("Text1")->setFocus(Qt::TabFocusReason);
        EXPECT_NE(drawn(combo), comboFocused);
        EXPECT_NE(drawn(view), emptyFocused);
        form->wadlist[1].AddItem("\"/games/a.deh\"");
        window->refresh();
        const QImage fullUnfocused = drawn(view);
        view->setFocus(Qt::TabFocusReason);
        EXPECT_NE(drawn(view), fullUnfocused);
    }
}

namespace {

// Where the text's character at index lies across, as a widget of that direction lays it out.
qreal centreOf(const QString& text, int index, const QFont& font, Qt::LayoutDirection direction)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return (line.cursorToX(index) + line.cursorToX(index + 1)) / 2;
}

// The columns the style inks as it draws the drop-down's label with this text, in a box so much
// wider than the drop-down.
std::pair<int, int> inkedColumns(ProjectComboBox* combo, const QString& text, int wider = 0)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.rect.setWidth(combo->width() + wider);
    option.frame = true;
    option.currentText = text;
    option.subControls = QStyle::SC_All;
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(option.palette.color(QPalette::Button));
    {
        QPainter painter(&image);
        painter.setFont(combo->font());
        combo->style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, combo);
    }
    const QRgb blank = image.pixel(0, 0);
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != blank) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

} // namespace

// Catches a name cut short whose "…" the style's own clip takes away (the adwaita styles draw the
// label inside the field's frame), and a right-to-left name whose "…" stands beside its first
// letter instead of its last, in the drop-down and the heading.
TEST_F(StylesTest, ACutNameEndsInAnEllipsisOnItsOwnSide)
{
    const QString leftToRight = QStringLiteral("Speedrun of nios UV-max attempts on a very long megawad project name");
    const QString rightToLeft = QString::fromUtf8("مشروع طويل جدا لخرائط دوم مع الكثير من الملفات الإضافية والرقع");
    for (const QString& style : stylesToCheck()) {
        SCOPED_TRACE(style.toStdString());
        if (!startIn(style, "DejaVu Sans"))
            continue;
        auto* combo = widget<ProjectComboBox>("Combo1");
        auto* heading = widget<QLabel>("Label2");
        for (const QString& name : {leftToRight, rightToLeft}) {
            SCOPED_TRACE(name.isRightToLeft() ? "right to left" : "left to right");
            form->Combo1.setList(0, name.toStdString());
            form->Label2.Caption = (name + QLatin1Char(' ') + name).toStdString();
            window->refresh();
            for (const QWidget* control : {static_cast<QWidget*>(combo), static_cast<QWidget*>(heading)}) {
                const QString shown = control == combo ? combo->shownText() : heading->text();
                const int ellipsis = static_cast<int>(shown.indexOf(QChar(0x2026)));
                ASSERT_GT(ellipsis, 0) << shown.toStdString();
                const auto centre = [&](int index) {
                    return centreOf(shown, index, control->font(), control->layoutDirection());
                };
                const bool ellipsisLeft = centre(ellipsis) < centre(0);
                EXPECT_EQ(ellipsisLeft, name.isRightToLeft());
            }
            // Drawn whole: in a box with room to spare the cut name inks no column more.
            EXPECT_EQ(inkedColumns(combo, combo->shownText()), inkedColumns(combo, combo->shownText(), 100));
        }
    }
}

} // namespace kw::test
