#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "gui/qt_messages.h"
#include "gui_fixture.h"
#include "support/standard_error.h"

namespace kw::test {
namespace {

// Two projects over the Qt services with their real dialogs; the window shows A, with typed
// parameters that only a save writes.
class SessionEndTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Services that saw a session end answer every dialog at once: each case gets its own.
        real = std::make_unique<QtServices>();
        writeBytes(dir->file("launch.ini"), registry);
        writeBytes(dir->file("a.cfg"), crlf({";x", "Version  2. 7. 0", "-old", "\"/games/port\"",
                                             "\"/games/doom2.wad\"", "end", "\"/maps/a.wad\""}));
        start(*real);
        form->Text1.Text = "-typed -skill 4";
    }

    void click(const char* button) { widget<QPushButton>(button)->click(); }

    // New as far as its switch: the name typed, the project file chosen, then act on the next dialog.
    void newProjectUpToItsSwitch(std::function<void(QFileDialog*)> act)
    {
        whenShown<QInputDialog>([this, act](QInputDialog* input) {
            input->setTextValue(QStringLiteral("Second"));
            input->accept();
            whenShown<QFileDialog>([this, act](QFileDialog* files) {
                whenShown<QFileDialog>(act);
                choose(files, dir->file("Second.cfg"));
            });
        });
        click("Command8");
    }

    static void choose(QFileDialog* dialog, const std::string& path)
    {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLocal8Bit(path));
        QMetaObject::invokeMethod(dialog, "accept");
    }

    // The window closed as Exit closes it, with the typed parameters and the PWAD saved.
    ::testing::AssertionResult closedAndSaved()
    {
        Differences differences;
        differences.check("the window closed", QTest::qWaitFor([this] { return !window->isVisible(); }, 5000), true);
        differences.check("a modal dialog left open", QApplication::activeModalWidget() != nullptr, false);
        differences.check("launch.ini", readBytes(dir->file("launch.ini")), registry);
        const std::string saved = readBytes(dir->file("a.cfg"));
        differences.check("a.cfg holds the typed parameters",
                          saved.find("\r\n-typed -skill 4\r\n") != std::string::npos, true);
        differences.check("a.cfg holds the PWAD", saved.find("\r\n\"/maps/a.wad\"\r\n") != std::string::npos, true);
        differences.context("a.cfg", saved);
        return differences.result();
    }

    std::unique_ptr<QtServices> real;
    const std::string registry = crlf({" 0 ", " 2 ", "A", "a.cfg", "B", "b.cfg"});
};

} // namespace

// Catches a session end that leaves a dialog open (the program never ends), lets the dialog's
// command go on as if confirmed (Rename to the typed name or to the empty name a cancel gives,
// New adding its project or, from a picker, keeping it with a file of its own, Clear emptying
// the list), or closes before the command has unwound.
TEST_F(SessionEndTest, AbandonsTheOpenDialogsCommandThenClosesAsExitDoes)
{
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"no dialog open", [this] { window->endSession(); }},
        {"Rename's input box",
         [this] {
             whenShown<QInputDialog>([this](QInputDialog* input) {
                 input->setTextValue(QStringLiteral("typed, never confirmed"));
                 window->endSession();
             });
             click("Command9");
         }},
        {"New's file dialog",
         [this] {
             whenShown<QInputDialog>([this](QInputDialog* input) {
                 input->setTextValue(QStringLiteral("Second"));
                 input->accept();
                 whenShown<QFileDialog>([this](QFileDialog*) { window->endSession(); });
             });
             click("Command8");
         }},
        {"New's port picker", [this] { newProjectUpToItsSwitch([this](QFileDialog*) { window->endSession(); }); }},
        {"New's IWAD picker",
         [this] {
             newProjectUpToItsSwitch([this](QFileDialog* port) {
                 whenShown<QFileDialog>([this](QFileDialog*) { window->endSession(); });
                 choose(port, "/bin/sh");
             });
         }},
        {"Clear's question",
         [this] {
             whenShown<QMessageBox>([this](QMessageBox*) { window->endSession(); });
             click("Command6_0");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.act();
        EXPECT_TRUE(closedAndSaved());
        EXPECT_EQ(form->Combo1.items(), (std::vector<std::string> {"A", "B"}));
        EXPECT_EQ(form->Combo2.items(), (std::vector<std::string> {"a.cfg", "b.cfg"}));
        EXPECT_EQ(form->Label2.Caption, "A");
        EXPECT_EQ(texts(form->wadlist[0]), (std::vector<std::string> {"\"/maps/a.wad\""}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}), 2)
            << "more than launch.ini and a.cfg";
    }
}

// Catches a signal during closing that starts a second closing, or leaves the closing's own
// message box waiting for a user who has gone.
TEST_F(SessionEndTest, DuringClosingEndsTheOpenMessageAndClosesOnce)
{
    // A folder where the project file should be: closing reports that it could not save it.
    std::filesystem::remove(dir->file("a.cfg"));
    std::filesystem::create_directory(dir->file("a.cfg"));
    bool reported = false;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        reported = box->icon() == QMessageBox::Critical;
        std::filesystem::remove(dir->file("launch.ini"));
        window->endSession();
        window->endSession();
    });
    window->close();
    EXPECT_TRUE(reported);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(fileExists(dir->file("launch.ini")));
}

// Catches an abandoned box's text written as the box closes, before the closing save, or with a
// write that waits for standard error: on a terminal nobody reads (a stalled ssh link, Ctrl+S)
// that write never returned, the parameters typed since the last save were lost and the program
// had to be killed. An output that takes the text gets it after the save.
TEST_F(SessionEndTest, AnAbandonedBoxsTextComesAfterTheSaveAndNeverWaits)
{
    const PortEnding failed {1, "/games/port", false, 3, "", {"broken"}};
    const auto failedPortBoxAtTheSessionEnd = [this, &failed] {
        whenShown<QMessageBox>([this](QMessageBox*) { window->endSession(); });
        window->run([this, &failed] { form->Port_Ended(failed); });
    };
    {
        SCOPED_TRACE("standard error on a file");
        const std::string file = dir->file("stderr.txt");
        const OnStandardError output(file);
        // Qt's offscreen warnings go there too.
        const std::string text = "Kestrune Wadbrook: The Doom executable /games/port ended with exit status 3.\n"
                                 "The last it wrote:\nbroken\n";
        failedPortBoxAtTheSessionEnd();
        EXPECT_EQ(readBytes(file).find("Kestrune Wadbrook"), std::string::npos) << "written before the closing save";
        EXPECT_TRUE(closedAndSaved());
        EXPECT_NE(readBytes(file).find(text), std::string::npos) << readBytes(file);
        std::filesystem::remove(file);
    }
    TearDown();
    SetUp();
    {
        SCOPED_TRACE("standard error on a terminal nobody reads");
        // As in the program: Qt's own warnings (offscreen, the dialogs warn) would wait too.
        routeQtMessages();
        OnStandardError output(OnStandardError::Output::Terminal);
        ASSERT_GE(output.ours, 0);
        output.fill();
        // Should the write wait, the terminal is closed under it after a while, and the case fails.
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::atomic<bool> unstuck {false};
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return finished; })) {
                unstuck = true;
                ::close(std::exchange(output.reader, -1));
            }
        });
        failedPortBoxAtTheSessionEnd();
        EXPECT_TRUE(closedAndSaved());
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_one();
        watchdog.join();
        qInstallMessageHandler(nullptr);
        EXPECT_FALSE(unstuck) << "the window waited for the terminal";
    }
}

} // namespace kw::test
