// The live page, the upload preview window and the log window as real widgets on the offscreen
// platform, with the hand clock carrying the posts and the flash.
#include "ui/screens/live_view.hpp"
#include "ui/user_input.hpp"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <QApplication>
#include <QClipboard>

#include "app/app_core.hpp"
#include "app/recording_ui.hpp"
#include "platform/user_key_protection.hpp"
#include "support/manual_clock.hpp"
#include "support/test_support.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/folder_picker.hpp"
#include "ui/labels.hpp"
#include "ui/live_log_window.hpp"
#ifdef _WIN32
#include "ui/native_folder_dialog.hpp"
#endif
#include "ui/qt_app.hpp"
#include "ui/scrolling_text.hpp"
#include "ui/theme.hpp"
#include "ui/upload_preview_window.hpp"

namespace zbl::ui {
namespace {

// ASSERT_NE leaves only this helper when the widget is null: the test is marked failed and the
// click is skipped, but the calling test runs on to its next line.
void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    test::mouse_click(w);
}

// Only the full score is set. Spare and errors keep their defaults, which is why the table tests
// expect rows such as "Jan Dvořák  140/0 ch0". Each player gets position 1, so tests tell players
// apart by id and name.
PlayerResultSummary player(long long id, std::string name, long long full) {
    PlayerResultSummary p;
    p.player_id = id;
    p.name = std::move(name);
    p.on_lineup = true;
    p.position = 1;
    p.total_full = full;
    return p;
}

// Each call builds a new object with the same contents, so a test can enter the match with one and
// derive table rows from another and still get the same layout. Two home players and one away
// player make a table of five texts: two headings and three rows.
std::shared_ptr<const MatchDetail> sample_detail() {
    auto d = std::make_shared<MatchDetail>();
    d->match.id = 1003;
    d->match.home_team_name = "TJ Sokol Husovice A";
    d->match.away_team_name = "KK Vysočina B";
    d->match.competition_name = "Krajská liga";
    d->match.date = "2027-01-16";
    d->match.time = "10:00";
    d->match.status = "SCHEDULED";
    // The side must hold a value before its fields are written through the arrow; the same goes
    // for the away side below.
    d->home = TeamSideResult{};
    d->home->is_home = true;
    d->home->team_name = "TJ Sokol Husovice A";
    d->home->players = {player(11, "Jan Dvořák", 140), player(12, "Petr Malý", 133)};
    d->away = TeamSideResult{};
    d->away->is_home = false;
    d->away->team_name = "KK Vysočina B";
    d->away->players = {player(21, "Karel Šťastný", 150)};
    return d;
}

// A tick whose push succeeded with a change. Its one home entry has playerId 11, the id of Jan
// Dvořák in sample_detail(), so the preview can put his name to it. With the empty away list this
// gives the "home=1 away=0" of the meta line, and of the 64 letters of the fingerprint that line
// is expected to start with twelve.
UploadTickView sent_tick() {
    UploadPushView push;
    push.ok = true;
    push.changed = true;
    push.fingerprint = std::string(64, 'b');
    push.payload = std::make_shared<const Json>(Json{
        {"home",
         Json::array({{{"playerId", 11},
                       {"lanes", Json::array({{{"laneNumber", 1}, {"full", 90}, {"spare", 40}, {"errors", 1}}})}}})},
        {"away", Json::array()}});
    UploadTickView tick;
    tick.push = push;
    tick.source = "vyst_a.csv";
    return tick;
}

class PreviewWindowTest : public testing::Test {
protected:
    void SetUp() override {
        window = test::make_window();
        preview = std::make_unique<UploadPreviewWindow>(window.get(), monitor);
    }
    // The preview goes before the window it was built on, and the events left over are handled
    // while the monitor and the clock still exist, as members are destroyed only after TearDown.
    void TearDown() override {
        preview.reset();
        window.reset();
        test::process_events();
    }
    // Declared before the monitor, whose initializer takes it: members are built in this order and
    // destroyed in reverse, so the clock outlives the monitor.
    test::ManualClock clock;
    std::unique_ptr<QWidget> window;
    UploadPreviewMonitor monitor{clock, system_wall_clock()};
    std::unique_ptr<UploadPreviewWindow> preview;
};

// Follows one push through the window: the opening texts, the outcome waiting on the hand clock,
// the readable body, the end of the flash, and the same payload as JSON.
TEST_F(PreviewWindowTest, OpensWithItsFirstTextsShowsAPushWithAFlashAndSwitchesToJson) {
    monitor.open(sample_detail());
    test::process_events();
    ASSERT_NE(preview->overlay(), nullptr);
    EXPECT_TRUE(preview->overlay()->isVisible());
    EXPECT_FALSE(preview->overlay()->closes_on_outside());
    EXPECT_DOUBLE_EQ(preview->overlay()->dim_alpha(), 0.35);
    EXPECT_EQ(preview->overlay()->card()->size(), QSize(520, 560));
    EXPECT_EQ(preview->status_label()->text(), QStringLiteral("Čekám na změnu CSV…"));
    EXPECT_EQ(preview->body_view()->text(), QStringLiteral("(zatím žádný payload)"));

    monitor.update_from_sync(sent_tick());
    EXPECT_EQ(preview->status_label()->text(), QStringLiteral("Čekám na změnu CSV…")) << "applied on the next turn";
    // update_from_sync() only posts the outcome to the clock. Nothing on the window changes until
    // the posts are run, which the check before this line pins down.
    clock.run_posted();
    EXPECT_TRUE(preview->status_label()->text().endsWith(QStringLiteral("ODESLÁNO – změna detekována")));
    EXPECT_TRUE(preview->meta_label()->text().startsWith(
        QStringLiteral("Zdroj: vyst_a.csv · home=1 away=0 · fp=bbbbbbbbbbbb")));
    EXPECT_TRUE(preview->body_view()->text().contains(QStringLiteral("#11 Jan Dvořák")));
    // The flash: straight after the push the status has the primary colour, and once the hand
    // clock has moved on 0.8 s it settles on the success colour. No real time passes, so the check
    // does not depend on the speed of the machine.
    EXPECT_EQ(status_color(monitor.state().status_color()), color(Theme::PRIMARY));
    clock.advance(0.8);
    EXPECT_EQ(monitor.state().status_color(), StatusColor::success);

    tap(preview->json_button());
    // The keys come out in alphabetical order, so "away" stands first although the payload was
    // written with "home" first.
    EXPECT_TRUE(preview->body_view()->text().startsWith(QStringLiteral("{\n  \"away\": []")));
    EXPECT_EQ(preview->json_button()->text(), QStringLiteral("JSON"));
}

// Two cases of a closed window: an outcome already queued when the user closes it, and one that
// arrives afterwards. Neither may show up when the preview is opened again.
TEST_F(PreviewWindowTest, ClosingDropsLaterOutcomesAndReopeningStartsAfresh) {
    monitor.open(sample_detail());
    monitor.update_from_sync(sent_tick());
    tap(preview->close_button());
    test::process_events();
    EXPECT_FALSE(monitor.is_open());
    EXPECT_EQ(preview->overlay(), nullptr);
    // Running the queue here also empties it, so the zero expected below counts only what the
    // second update posts.
    clock.run_posted();  // the outcome sent before the close

    monitor.update_from_sync(sent_tick());
    EXPECT_EQ(clock.run_posted(), 0u) << "nothing is queued while closed";
    monitor.open(sample_detail());
    ASSERT_NE(preview->overlay(), nullptr);
    EXPECT_EQ(preview->status_label()->text(), QStringLiteral("Čekám na změnu CSV…"));
}

TEST(LiveLogWindowTest, ShowsTheLogThenTheJournalAndSavesIntoTheChosenFolder) {
    auto window = test::make_window();
    LiveLogContent content;
    content.log_text = "[10:00:01] OK: CSV sync běží…\n[10:00:02] OK: Odesláno · vyst_a.csv";
    content.match_id = "1003";
    JournalRecord record;
    record.time = "2027-01-16T10:00:02.000+01:00";
    record.push.outcome = JournalOutcome::sent;
    record.push.http_status = 200;
    content.journal = {record};
    std::vector<QString> saved;
    // The callback only records the folder, so the test sees which one was chosen without a report
    // being written.
    auto* log = new LiveLogWindow(window.get(), content, [&](const QString& folder) { saved.push_back(folder); });
    log->open();
    test::process_events();
    EXPECT_EQ(log->card()->size(), QSize(440, 360));
    EXPECT_EQ(log->title_label()->text(), QStringLiteral("Log odesílání"));
    EXPECT_EQ(log->text_view()->text(), QString::fromStdString(content.log_text));

    tap(log->view_button());
    EXPECT_TRUE(log->journal_shown());
    EXPECT_EQ(log->title_label()->text(), QStringLiteral("Žurnál odesílání"));
    EXPECT_EQ(log->text_view()->text(),
              QString::fromStdString(format_journal_report(content.journal, "1003")).trimmed());
    // The button names the view it leads to: "Log" while the journal is shown.
    EXPECT_EQ(log->view_button()->text(), QStringLiteral("Log"));

    test::TempDir reports;
    const QString folder = QString::fromStdString((reports / "zprávy").string());
    // The folder has to exist before either kind of chooser is pointed at it. Its Czech letter
    // checks that the path comes back unharmed.
    std::filesystem::create_directories(reports / "zprávy");
#ifdef _WIN32
    // "Uložit zprávu" asks with the system's folder dialog, centred over the window, which takes no
    // input meanwhile; a cancel saves nothing and opens no other chooser.
    const auto handle = static_cast<unsigned long long>(window->winId());
    {
        // Made before the tap so that it is in place when the dialog appears; the empty folder
        // stands for a cancel. The block ends its life before the second answer, for a dialog of
        // the same title, is made.
        test::FolderDialogAnswer cancel(REPORT_FOLDER_TITLE, {}, handle);
        tap(log->save_button());
        const test::SeenFolderDialog seen = cancel.result();
        ASSERT_TRUE(seen.seen) << "no visible dialog titled " << REPORT_FOLDER_TITLE;
        EXPECT_TRUE(seen.on_screen);
        EXPECT_TRUE(seen.over_window);
        EXPECT_TRUE(seen.window_disabled);
        EXPECT_TRUE(seen.owner_hidden_topmost);
    }
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(DialogOverlay::open_dialogs(window.get()).size(), 1) << "only the log";
    // The window was disabled while the dialog was up and must take input again after the cancel.
    EXPECT_TRUE(test::native_window_enabled(handle));
    {
        test::FolderDialogAnswer choose(REPORT_FOLDER_TITLE, folder.toStdString(), handle);
        tap(log->save_button());
        ASSERT_TRUE(choose.result().seen);
    }
#else
    // "Uložit zprávu" asks with the program's own folder chooser, over the log.
    const auto chooser = [&]() -> FolderChooser* {
        auto open = DialogOverlay::open_dialogs(window.get());
        return open.isEmpty() ? nullptr : qobject_cast<FolderChooser*>(open.back());
    };
    tap(log->save_button());
    ASSERT_NE(chooser(), nullptr);
    EXPECT_EQ(chooser()->findChild<TitleLabel*>()->text(), QString::fromUtf8(REPORT_FOLDER_TITLE));
    tap(chooser()->cancel_button());
    EXPECT_TRUE(saved.empty());
    tap(log->save_button());
    ASSERT_NE(chooser(), nullptr);
    chooser()->browse_to(folder);
    tap(chooser()->choose_button());
#endif
    // Exactly one entry: the cancelled round added none and the confirmed one added its folder
    // once.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], folder);
    // The recording callback reports nothing back, so the test hands over the result text itself.
    log->show_result(QStringLiteral("Zpráva uložena: /tmp/zprávy/x.txt"));
    EXPECT_EQ(log->result_label()->text(), QStringLiteral("Zpráva uložena: /tmp/zprávy/x.txt"));

    tap(log->close_button());
    EXPECT_TRUE(log->is_closed());
}

// The log runs oldest first; the window opens at its newest line, where the latest failure is.
// The journal, newest first, opens at its top.
TEST(LiveLogWindowTest, TheLogOpensAtItsNewestLine) {
    auto window = test::make_window();
    LiveLogContent content;
    // Eighty lines and the failure after them make 81, enough to need scrolling. The last line has
    // no line break, so the failure really is the bottom line.
    for (int i = 0; i < 80; ++i) content.log_text += "[10:00:00] OK: Bez změny (unchanged) · vyst_a.csv\n";
    content.log_text += "[10:00:04] ERR: Přihlášení vypršelo nebo je neplatné. (HTTP 401)";
    content.match_id = "1003";
    JournalRecord record;
    record.time = "2027-01-16T10:00:02.000+01:00";
    record.push.outcome = JournalOutcome::sent;
    for (int i = 0; i < 40; ++i) content.journal.push_back(record);
    auto* log = new LiveLogWindow(window.get(), content, {});
    log->open();
    test::process_events();
    // The log and the journal are shown in the same text view, so this one scroll bar is read
    // after each switch.
    const QScrollBar* bar = log->text_view()->verticalScrollBar();
    // Without a range to scroll, value and maximum would both be 0 and the next check would pass
    // whatever the window did.
    ASSERT_GT(bar->maximum(), 0) << "the log is taller than its window";
    EXPECT_EQ(bar->value(), bar->maximum());

    tap(log->view_button());
    test::process_events();
    // Again the range must be real, or a value of 0 would not prove that the journal opens at its
    // top.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    tap(log->view_button());
    test::process_events();
    // Going back to the log scrolls to its end again; the journal's position at the top is not
    // carried over.
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Covers the three things a copy can take: the whole log, a selection by shortcut or button, and
// the whole journal once the view has changed.
TEST(LiveLogWindowTest, TheLogAndTheJournalAreCopiedWholeOrAsSelected) {
    auto window = test::make_window();
    LiveLogContent content;
    // Long enough that a copy of just the visible part would differ from the whole. Each line
    // carries its own number, for example "[10:00:09] OK: řádek 2999" for the last one made here,
    // so a missing or repeated line shows.
    for (int i = 0; i < 3000; ++i)
        content.log_text += "[10:00:0" + std::to_string(i % 10) + "] OK: řádek " + std::to_string(i) + "\n";
    content.log_text += "[10:59:59] poslední";
    content.match_id = "1003";
    JournalRecord record;
    record.time = "2027-01-16T10:00:02.000+01:00";
    record.push.outcome = JournalOutcome::sent;
    content.journal = {record};
    auto* log = new LiveLogWindow(window.get(), content, {});
    log->open();
    test::process_events();
    ASSERT_NE(log->copy_button(), nullptr);
    EXPECT_EQ(log->copy_button()->text(), QStringLiteral("Kopírovat"));
    // Emptied before each copy of the log, so that text left by an earlier step cannot satisfy the
    // check.
    QGuiApplication::clipboard()->clear();

    // Nothing selected: the whole text shown.
    tap(log->copy_button());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(content.log_text));
    EXPECT_EQ(log->result_label()->text(), QString::fromUtf8(COPIED_TEXT));

    // A selection made with the keyboard, copied with Ctrl+C and with the button.
    ScrollingText* text = log->text_view();
    text->setFocus();
    // Ctrl+End puts the cursor at the end of the text and Shift+Home selects back to the start of
    // that line, so the selection is exactly the last line.
    test::key_click(text, Qt::Key_End, Qt::ControlModifier);
    test::key_click(text, Qt::Key_Home, Qt::ShiftModifier);
    QGuiApplication::clipboard()->clear();
    test::key_click(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[10:59:59] poslední"));
    // Both ways of copying must give the same text, so without clearing here the button could do
    // nothing and still pass.
    QGuiApplication::clipboard()->clear();
    tap(log->copy_button());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[10:59:59] poslední"));

    tap(log->view_button());
    // Nothing is selected in the journal, so the button is back to copying the whole text.
    tap(log->copy_button());
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromStdString(format_journal_report(content.journal, "1003")).trimmed());
}

// The live page on a real core: the flow is the core's own and background tasks run on real
// threads, while their results wait on the hand clock and messages and screen changes are recorded
// in ui.
class LiveViewTest : public testing::Test {
protected:
    LiveViewTest() {
        AppContextOptions o;
        o.base_url = "http://127.0.0.1:9/api/v1";  // never called
        o.accounts_file = dir / "accounts.json";
        o.settings_file = dir / "settings.json";
        o.protection = test::test_password_protection(dir.path());
        context = std::make_unique<AppContext>(clock, runner, o);
        core = std::make_unique<AppCore>(*context, ui);
        window = test::make_window();
        // A plain pointer: the window is the parent and deletes the view with itself.
        view = new LiveView(core->live_mode_flow(), window.get());
        view->resize(window->size());
        view->show();
    }
    // The window goes first, while the core whose flow the view uses still exists. The runner is
    // shut down before the core and the context are destroyed, so no task is left working on them.
    ~LiveViewTest() override {
        window.reset();
        test::process_events();
        runner.shutdown();
    }
    // Waits for the background work started so far and runs what it posted.
    void settle() {
        // The wait comes before run_posted(), since a task still running could post its result
        // after the queue was emptied.
        EXPECT_TRUE(test::pump_until([&] { return runner.running() == 0; }, 60'000)) << "a task never ended";
        clock.run_posted();
        test::process_events();
    }

    // The order matters: the context takes the clock, the runner and paths in this folder, and the
    // core takes the context and ui. Destruction runs in reverse, so each outlives what was built
    // on it.
    test::TempDir dir;
    test::ManualClock clock;
    ThreadRunner runner;
    test::RecordingUi ui;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<QWidget> window;
    LiveView* view = nullptr;
};

TEST_F(LiveViewTest, ShowsTheMatchItsPlayersAndTheWayToTheSettings) {
    view->flow().enter(sample_detail());
    test::process_events();
    EXPECT_EQ(view->title_label()->text(), QStringLiteral("KK Vysočina B - TJ Sokol Husovice A"));
    EXPECT_EQ(view->meta_label()->text(), QStringLiteral("Krajská liga · 2027-01-16 10:00 · Naplánován"));
    // A row reads full/spare and then the errors after "ch", under the heading of its side.
    EXPECT_EQ(view->table_texts(), (QStringList{QStringLiteral("DOMÁCÍ"), QStringLiteral("Jan Dvořák  140/0 ch0"),
                                                QStringLiteral("Petr Malý  133/0 ch0"), QStringLiteral("HOSTÉ"),
                                                QStringLiteral("Karel Šťastný  150/0 ch0")}));
    EXPECT_EQ(view->status_label()->text(), QStringLiteral("hraci.dtb: nastavte složku Kolvar v Nastavení"));
    EXPECT_EQ(view->countdown_label()->text(), QStringLiteral("Odesílání vypnuto"));
    EXPECT_EQ(view->send_button()->text(), QStringLiteral("Zapnout odesílání"));
    ASSERT_NE(view->preview_window().overlay(), nullptr) << "entering opens the preview";

    // The preview opened over the page, so it is closed before the page's own buttons are pressed.
    tap(view->preview_window().close_button());
    test::process_events();
    tap(view->send_button());
    // The settings file is new and names no CSV folder, so the press gives one message instead of
    // starting an upload.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].message, "V Nastavení zadejte složku s vyst_a.csv / vyst_b.csv.");
    tap(view->settings_button());
    ASSERT_FALSE(ui.screens.empty());
    EXPECT_EQ(ui.screens.back(), Screen::settings);
}

TEST_F(LiveViewTest, ATableWithTheSameLayoutOnlyChangesItsScores) {
    view->flow().enter(sample_detail());
    // The table is set through the LiveModeView interface, so new scores can be shown without an
    // upload running.
    LiveModeView& page = *view;
    auto rows = player_rows_from_detail(*sample_detail());
    test::process_events();
    // Taken once the first table has been laid out. The lists hold pointers, so their equality
    // later means the same label objects in the same order, not merely the same texts.
    const auto widgets_before = view->findChildren<Label*>();
    rows[0].full = 155;
    rows[0].spare = 61;
    rows[0].errors = 2;
    page.show_table(rows);
    test::process_events();
    EXPECT_EQ(view->findChildren<Label*>(), widgets_before) << "the same widgets, new scores";
    // Index 0 is the home heading, so index 1 is the first player, now with 155, 61 and 2.
    EXPECT_EQ(view->table_texts()[1], QStringLiteral("Jan Dvořák  155/61 ch2"));

    // The last row is the only guest, so the "HOSTÉ" heading goes with him and five texts become
    // three.
    rows.pop_back();  // a player fewer: the table is built anew
    page.show_table(rows);
    test::process_events();
    EXPECT_EQ(view->table_texts(), (QStringList{QStringLiteral("DOMÁCÍ"), QStringLiteral("Jan Dvořák  155/61 ch2"),
                                                QStringLiteral("Petr Malý  133/0 ch0")}));
    page.show_table({});
    test::process_events();
    EXPECT_EQ(view->table_texts(), QStringList{QStringLiteral("Žádná data hráčů")});
}

TEST_F(LiveViewTest, LogBeforeAnyUploadAndBackToTheList) {
    view->flow().enter(sample_detail());
    tap(view->preview_window().close_button());
    test::process_events();
    tap(view->log_button());
    // The log window is looked for only after the background work started by the tap has ended and
    // its posts have run.
    settle();
    ASSERT_NE(view->log_window(), nullptr);
    EXPECT_EQ(view->log_window()->text_view()->text(), QStringLiteral("(sync neběží)"));
    tap(view->log_window()->view_button());
    EXPECT_EQ(view->log_window()->text_view()->text(), QString::fromUtf8(JOURNAL_EMPTY_TEXT));
    tap(view->log_window()->close_button());
    test::process_events();

    view->flow().open_preview();
    // Read before leaving, so that the difference of one shows that going back starts exactly one
    // load.
    const auto generation = core->dashboard_flow().load_generation();
    test::late_press(view->back_button());  // pressed as the preview opened over it
    EXPECT_FALSE(view->flow().active());
    EXPECT_EQ(core->dashboard_flow().load_generation(), generation + 1) << "the dashboard's list loads again";
    // Leaving the live page must also close the preview that was reopened over it.
    EXPECT_EQ(view->preview_window().overlay(), nullptr);
}

}  // namespace
}  // namespace zbl::ui
