// The window's guarded close, its size on small screens, the screen manager's hooks, and the
// background tasks around the window: owned by widgets, stopped and waited for at exit.
#include <QCloseEvent>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>

#include "async/run_in_background.hpp"
#include "live/csv_live_sync_controller.hpp"
#include "shell_fixture.hpp"
#include "support/bounded_wait.hpp"
#include "ui/buttons.hpp"
#include "ui/dialogs.hpp"

namespace zbl::test {
namespace {

using ui::QuitConfirmDialog;

class QuitConfirmation : public ShellTest {
protected:
    // Order matters: the shell must be started first, since the controller is built from its
    // clock, runner, session client and detail provider.
    void SetUp() override {
        make_shell().start();
        // A live upload runs: the controller sits in the context, its ticks are due.
        auto controller = std::make_unique<CsvLiveSyncController>(
            shell->clock(), shell->runner(), shell->context().session().client(), 1,
            shell->core().live_upload().detail_provider(), (dir / "console").string(), 60.0);
        controller->start();
        // The plain pointer is taken before the move. Afterwards live_upload owns the controller,
        // so this one may be followed just while live_upload still holds it and otherwise serves
        // for comparison.
        controller_ = controller.get();
        shell->core().live_upload().set_controller(std::move(controller));
    }
    // Asks the window to close, as the window system's close button does.
    void request_close() {
        QCloseEvent event;
        QCoreApplication::sendEvent(&window(), &event);
        // A close event starts out accepted, so finding it not accepted means the window refused.
        // Sending the event does not hide the window by itself.
        closes_kept_open += event.isAccepted() ? 0 : 1;
    }
    // Null when no dialog is open, when several are, and when the one open is of another kind, so
    // a non-null result also proves there is exactly one.
    QuitConfirmDialog* confirmation() {
        auto open = dialogs();
        return open.size() == 1 ? qobject_cast<QuitConfirmDialog*>(open.front()) : nullptr;
    }

    CsvLiveSyncController* controller_ = nullptr;
    int closes_kept_open = 0;
};

TEST_F(QuitConfirmation, TwoQuickRequestsGiveOneDialogAndZpetKeepsEverything) {
    request_close();
    request_close();
    EXPECT_EQ(closes_kept_open, 2);
    ASSERT_NE(confirmation(), nullptr) << "one dialog only";
    EXPECT_TRUE(window().quit_dialog_open());
    test::tap(test::button(confirmation(), QString::fromUtf8("Zpět")));
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(window().quit_dialog_open());
    EXPECT_TRUE(window().isVisible());
    // Comparing with the saved pointer shows that the same upload is still in place and was not
    // stopped and replaced.
    EXPECT_EQ(shell->core().live_upload().controller(), controller_);
    request_close();
    EXPECT_NE(confirmation(), nullptr) << "a new request asks again";
}

TEST_F(QuitConfirmation, MinimalizovatMinimisesAndTheUploadGoesOn) {
    request_close();
    ASSERT_NE(confirmation(), nullptr);
    test::tap(test::button(confirmation(), QString::fromUtf8("Minimalizovat")));
    EXPECT_TRUE(window().windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(window().quit_dialog_open());
    // Fatal, because the next line follows controller_, which would dangle if the upload had been
    // dropped.
    ASSERT_EQ(shell->core().live_upload().controller(), controller_);
    EXPECT_FALSE(controller_->stopped());
    EXPECT_FALSE(window().close_allowed());
}

TEST_F(QuitConfirmation, PrestoVypnoutStopsTheUploadBeforeTheWindowCloses) {
    // What the context holds at the moment the window really closes.
    struct CloseSpy : QObject {
        LiveUpload* upload = nullptr;
        int closes = 0;
        bool upload_gone_at_close = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Close) {
                ++closes;
                // A filter sees the event before the window does. The refused first request is
                // seen too, with the upload still there; the real close comes later and overwrites
                // the flag, so its value belongs to the last close.
                upload_gone_at_close = upload->controller() == nullptr;
            }
            return false;
        }
    } spy;
    spy.upload = &shell->core().live_upload();
    window().installEventFilter(&spy);
    int quits = 0;
    QObject::connect(&window(), &ui::AppWindow::quit_confirmed, [&] { ++quits; });

    request_close();
    ASSERT_NE(confirmation(), nullptr);
    test::tap(test::button(confirmation(), QString::fromUtf8("Přesto vypnout")));
    EXPECT_TRUE(window().close_allowed());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(spy.upload_gone_at_close);
    EXPECT_EQ(shell->core().live_upload().controller(), nullptr);
    window().removeEventFilter(&spy);
}

TEST(WindowSize, FitsTheAvailableAreaAndNeverAsksForMore) {
    struct Case {
        QSize available, frame, fitted;
    };
    // The frame is taken off the available area, then the smaller value wins on each axis. On the
    // laptop 1366 - 2 = 1364 leaves the width at 720, and 728 - 30 = 698 cuts the height from 780.
    // An empty area counts as no limit, not as a limit of 0.
    const Case cases[] = {
        {{1920, 1040}, {0, 0}, {720, 780}},  // room enough
        {{1366, 728}, {2, 30}, {720, 698}},  // alley laptop, task bar and caption
        {{640, 480}, {0, 0}, {640, 480}},    // both too small
        {{720, 780}, {0, 0}, {720, 780}},    // exactly
        {{0, 0}, {0, 0}, {720, 780}},        // unknown screen: the start size
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::fitted_window_size({720, 780}, c.available, c.frame), c.fitted)
            << c.available.width() << "x" << c.available.height();
}

TEST_F(ShellTest, OnTheOffscreenScreenTheWindowFitsItsAvailableArea) {
    make_shell().start();
    const QRect available = window().screen()->availableGeometry();
    EXPECT_LE(window().frameGeometry().height(), available.height());
    EXPECT_LE(window().frameGeometry().width(), available.width());
    EXPECT_EQ(window().width(), std::min(720, available.width()));
    EXPECT_EQ(window().height(), std::min(780, available.height()));
    // A minimum above the available height would make Qt keep the window too tall whatever size is
    // asked for.
    EXPECT_LE(window().minimumHeight(), available.height());
    EXPECT_TRUE(available.contains(window().frameGeometry()));
}

// A screen that records its hooks.
class HookScreen : public ui::ScreenBase {
public:
    HookScreen(const char* name, std::vector<std::string>& log) : ScreenBase(name), log_(log) {}
    void on_enter() override { log_.push_back("enter " + screen_name().toStdString()); }
    void on_leave() override { log_.push_back("leave " + screen_name().toStdString()); }

private:
    // A reference, so the log has to outlive the screens; the test below declares it before the
    // manager, which is therefore destroyed first.
    std::vector<std::string>& log_;
};

TEST(ScreenManager, FirstScreenEntersAtOnceAndSwitchesRunLeaveThenEnter) {
    std::vector<std::string> log;
    ui::ScreenManager manager;
    manager.add_screen(new HookScreen("accounts", log));
    manager.add_screen(new HookScreen("menu", log));
    // Adding the first screen makes it current and enters it; adding the second runs no hook.
    EXPECT_EQ(log, std::vector<std::string>{"enter accounts"});
    EXPECT_TRUE(manager.go_to("menu"));
    EXPECT_TRUE(manager.go_to("menu"));  // already current: no hooks
    EXPECT_FALSE(manager.go_to("nowhere"));
    EXPECT_EQ(manager.current_name(), "menu");
    EXPECT_EQ(log, (std::vector<std::string>{"enter accounts", "leave accounts", "enter menu"}));
    EXPECT_THROW(manager.add_screen(new HookScreen("menu", log)), std::invalid_argument);
}

TEST_F(ShellTest, ATaskWhoseOwnerIsGoneNeverCallsBack) {
    make_shell();
    auto owner = std::make_unique<LifetimeGuard>();
    std::atomic<bool> release{false};
    int answers = 0;
    (void)run_in_background(
        shell->runner(), shell->clock(), owner->token(),
        [&] {
            // Keeps the task running until the test has destroyed its owner; without this gate it
            // might answer first. The flag is atomic because the task reads it on another thread
            // while the test writes it.
            test::spin_until([&] { return release.load(); }, "the test to release the task");
            return 1;
        },
        [&](int) { ++answers; }, [&](const std::exception_ptr&) { ++answers; });
    // A second task of a living owner answers: the gate is the owner, not the runner.
    LifetimeGuard living;
    (void)run_in_background(
        shell->runner(), shell->clock(), living.token(), [] { return 2; }, [&](int) { ++answers; },
        [&](const std::exception_ptr&) {});
    owner.reset();
    release = true;
    ASSERT_TRUE(settle());
    // Both callbacks of the ownerless task would count, so 1 means the living owner's answer
    // arrived and nothing else did.
    EXPECT_EQ(answers, 1);
}

TEST_F(ShellTest, DisowningDropsTheAnswersOfEarlierTasksOnly) {
    make_shell();
    LifetimeGuard owner;
    std::vector<int> answers;
    std::atomic<bool> release{false};
    auto slow = [&] {
        test::spin_until([&] { return release.load(); }, "the test to release the task");
        return 1;
    };
    (void)run_in_background(
        shell->runner(), shell->clock(), owner.token(), slow, [&](int v) { answers.push_back(v); },
        [](const std::exception_ptr&) {});
    // This resets the guard itself, unlike the unique_ptr above, where reset destroys it: the
    // guard lives on for new tasks, and those holding the earlier token are cut off.
    owner.reset();
    (void)run_in_background(
        shell->runner(), shell->clock(), owner.token(), [] { return 2; }, [&](int v) { answers.push_back(v); },
        [](const std::exception_ptr&) {});
    release = true;
    ASSERT_TRUE(settle());
    EXPECT_EQ(answers, std::vector<int>{2});
}

TEST_F(ShellTest, ShutdownStopsARunningTransferAndNoCallbackFollows) {
    add_account(JAN, JAN_PASSWORD);
    // A service that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Holding the sockets keeps the connections open; closing one would end the transfer with an
    // error. Declared after the server, they are destroyed before it, which matters because the
    // server is their Qt parent and would otherwise delete them too.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) held.emplace_back(socket);
    });
    make_shell("http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/api/v1").start();
    // The stored account makes the start sign in by itself. Waiting for the connection ensures the
    // shutdown meets a transfer under way and not one still to begin.
    ASSERT_TRUE(pump_until([&] { return !held.empty(); }));
    ASSERT_EQ(shell->runner().running(), 1u);
    shell->shutdown();  // returns once the stopped transfer has ended
    EXPECT_EQ(shell->runner().running(), 0u);
    // Gives a late callback several chances to be delivered before the checks for silence.
    for (int i = 0; i < 10; ++i) process_events();
    EXPECT_TRUE(dialogs().empty()) << "the failure of the stopped sign-in is never shown";
    EXPECT_EQ(current_screen(), "accounts");
    // Work started after the shutdown never runs.
    bool ran = false;
    (void)run_in_background(
        shell->runner(), shell->clock(), [&] { ran = true; }, [] {}, [](const std::exception_ptr&) {});
    process_events();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zbl::test
