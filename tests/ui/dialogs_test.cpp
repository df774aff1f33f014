/*
 * Opens the message, error, quit-confirmation and picker dialogs over a window and checks their
 * heights, buttons, keyboard focus, callbacks and the error log. Each test gets a fresh window
 * from the fixture, and the show_ functions lay a DialogOverlay over it. Those for messages,
 * quitting and picking return the dialog, while show_error returns the message text, so its dialog
 * is taken as the last entry of DialogOverlay::open_dialogs. Taps and keys go through the test
 * helpers, and queued events are run before geometry or rows are read where these settle later.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/error_log.hpp"
#include "support/test_support.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/dialogs.hpp"
#include "ui/labels.hpp"
#include "ui/qt_app.hpp"
#include "ui/rows.hpp"
#include "ui/scrolling_text.hpp"
#include "ui/text_input.hpp"
#include "ui/user_input.hpp"

namespace zbl::ui {
namespace {

using test::button;
using test::tap;
using test::tap_window;

// The count is of repetitions, not words: each adds a two-word phrase of 19 characters, so 8 gives
// 152 characters and 200 gives 3800. The spaces leave the label places to wrap.
QString long_text(int words) {
    QString text;
    for (int i = 0; i < words; ++i) text += QStringLiteral("Přihlášení selhalo ");
    return text;
}

// Owns the window that the dialogs of one test cover. Tests may leave dialogs open at their end,
// because the next test starts with another window.
class Dialogs : public testing::Test {
protected:
    void SetUp() override { window = test::make_window(); }
    void TearDown() override {
        // The window goes first, and the events still queued are run afterwards, so that they do
        // not spill into the next test.
        window.reset();
        test::process_events();
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(Dialogs, HeightsStopAtTheirMinimumAndMaximum) {
    struct Case {
        const char* name;
        std::function<DialogOverlay*(const QString&)> open;
        int min;
        int max;
    };
    // Both kinds go through the same three texts: one that needs less than the minimum, one that
    // needs more than the maximum and one in between. The lambdas hide that the two functions
    // return different things.
    const std::vector<Case> cases = {
        {"message", [&](const QString& m) { return show_message(window.get(), "Titulek", m); }, 180, 360},
        {"error",
         [&](const QString& m) {
             // The returned message text is dropped here; the box just opened is the last in the
             // list of open dialogs.
             show_error(window.get(), "Chyba", {}, m);
             return DialogOverlay::open_dialogs(window.get()).back();
         },
         200, 520},
    };
    for (const Case& c : cases) {
        DialogOverlay* one_line = c.open(QStringLiteral("Hotovo."));
        EXPECT_EQ(one_line->card_height(), c.min) << c.name;
        EXPECT_EQ(one_line->card()->height(), c.min) << c.name;
        EXPECT_EQ(one_line->geometry(), window->rect()) << c.name << ": the dim covers the window";
        one_line->close_dialog();
        DialogOverlay* very_long = c.open(long_text(200));
        EXPECT_EQ(very_long->card_height(), c.max) << c.name;
        very_long->close_dialog();
        DialogOverlay* mid = c.open(long_text(8));
        auto* label = mid->findChild<WrappingLabel*>();
        // The card is 148 higher than its wrapped text, within the limits. A label 100 high gives
        // 248 for both kinds; the message stops at 360 once the label reaches 212, the error box
        // at 520 once it reaches 372.
        EXPECT_EQ(mid->card_height(), std::clamp(148 + label->height(), c.min, c.max)) << c.name;
        // Without this check a label too short to matter would pass the line above at the minimum,
        // and the 148 would go untested.
        EXPECT_GT(mid->card_height(), c.min) << c.name;
        mid->close_dialog();
    }
    // The buttons stay inside the card when the text is cut off.
    show_message(window.get(), "Titulek", long_text(200));
    DialogOverlay* d = DialogOverlay::open_dialogs(window.get()).back();
    // The layout has to settle before the button's position is read.
    test::process_events();
    StyledButton* ok = button(d, "OK");
    // Maps the button's bottom edge into the card's coordinates, so the comparison holds however
    // deeply the button is nested in the card.
    EXPECT_LE(ok->mapTo(d->card(), QPoint(0, ok->height())).y(), d->card()->height());
}

TEST_F(Dialogs, OverlayFollowsTheWindowAndCentresTheCard) {
    auto* d = show_message(window.get(), "Titulek", "Zpráva");
    window->resize(600, 500);
    test::process_events();
    EXPECT_EQ(d->geometry(), window->rect());
    // Both centres come from QRect, which rounds to whole pixels: 600 wide gives 299, not 300.
    // Comparing with 600 / 2 would be one pixel off.
    EXPECT_EQ(d->card()->geometry().center().x(), QRect(0, 0, 600, 500).center().x());
    // A card 180 high in the window of 500 starts at 160.
    EXPECT_EQ(d->card()->y(), (500 - d->card_height()) / 2);
}

TEST_F(Dialogs, QuitConfirmationHeightAndButtons) {
    std::vector<std::string> calls;
    auto* d = show_quit_confirm(
        window.get(), [&] { calls.push_back("quit"); }, [&] { calls.push_back("minimize"); },
        [&] { calls.push_back("back"); });
    const int h = d->card_height();
    EXPECT_GE(h, 260);
    // The message counts for at least 48, so a label of 48 or less gives 308. A label of 160 or
    // more reaches the limit of 420.
    EXPECT_EQ(h, std::clamp(260 + std::max(48, d->message_label()->height()), 260, 420));
    EXPECT_EQ(d->card_width(), 440);
    StyledButton* quit = button(d, "Přesto vypnout");
    StyledButton* minimize = button(d, "Minimalizovat");
    StyledButton* back = button(d, "Zpět");
    ASSERT_TRUE(quit && minimize && back);
    EXPECT_LT(quit->y(), minimize->y());
    EXPECT_LT(minimize->y(), back->y());
    EXPECT_EQ(QApplication::focusWidget(), back) << "Enter alone never quits";
    tap_window(window.get(), QPoint(5, 5));
    EXPECT_FALSE(d->is_closed()) << "a tap outside does not close the quit confirmation";
    tap(minimize);
    EXPECT_TRUE(d->is_closed());
    // Comparing the whole list also proves that neither of the other callbacks ran and that this
    // one ran once.
    EXPECT_EQ(calls, std::vector<std::string>{"minimize"});
}

TEST_F(Dialogs, ButtonsCloseFirstThenCallBack) {
    // Starts as true so that the check after the tap also fails if the callback never runs.
    bool was_open_in_callback = true;
    bool cancelled = false;
    auto* d = show_message(
        window.get(), "Nová verze 1.2", "Otevřít stránku?",
        [&] { was_open_in_callback = !DialogOverlay::open_dialogs(window.get()).isEmpty(); }, {}, true, "", "");
    // No cancel callback was passed, so it is the true argument that brings the cancel button
    // here.
    ASSERT_NE(d->cancel_button(), nullptr);
    EXPECT_EQ(d->cancel_button()->text(), "Zrušit");
    EXPECT_EQ(d->ok_button()->text(), "OK");
    EXPECT_LT(d->cancel_button()->x(), d->ok_button()->x());
    // The cancel button takes 45 % of the two widths together, with the gap between them left out:
    // 180 beside 220, for example. The tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(d->cancel_button()->width() / double(d->cancel_button()->width() + d->ok_button()->width()), 0.45,
                0.01);
    tap_window(window.get(), QPoint(5, 5));
    EXPECT_FALSE(d->is_closed()) << "a tap outside does not close a message";
    tap(d->ok_button());
    EXPECT_FALSE(was_open_in_callback);

    // on_cancel alone shows the cancel button; a callback may open the next dialog.
    auto* second = show_message(window.get(), "A", "B", {}, [&] {
        cancelled = true;
        show_message(window.get(), "Další", "Druhý dialog");
    });
    ASSERT_NE(second->cancel_button(), nullptr);
    tap(second->cancel_button());
    EXPECT_TRUE(cancelled);
    // One dialog is left: the one that was cancelled had closed before its callback opened the
    // next, and closing it did not take the new one along.
    ASSERT_EQ(DialogOverlay::open_dialogs(window.get()).size(), 1);
    EXPECT_EQ(DialogOverlay::open_dialogs(window.get()).front()->findChild<WrappingLabel*>()->text(), "Druhý dialog");

    auto* plain = show_message(window.get(), "A", "B");
    EXPECT_EQ(plain->cancel_button(), nullptr);
    // With no cancel button beside it, OK takes the whole card width less 48.
    EXPECT_EQ(plain->ok_button()->width(), plain->card_width() - 48);
}

TEST_F(Dialogs, KeyboardActivatesTheFocusedButtonAndTabStaysInTheDialog) {
    // Created before the dialog, so the overlay lies above it. The window owns it as its parent.
    auto* under = new PrimaryButton("Pod dialogem", window.get());
    under->setGeometry(0, 0, 200, 48);
    under->show();
    int under_presses = 0;
    QObject::connect(under, &Pressable::activated, [&] { ++under_presses; });
    int oks = 0;
    auto* d = show_message(
        window.get(), "Titulek", "Zpráva", [&] { ++oks; }, {}, true);
    EXPECT_EQ(QApplication::focusWidget(), d->ok_button());
    // Four presses are more than the two buttons, so the focus has to come round again instead of
    // moving on to the button under the dialog.
    for (int i = 0; i < 4; ++i) {
        test::key_click(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused == d->ok_button() || focused == d->cancel_button());
    }
    // The point lies inside the 200 by 48 button, yet the topmost child found there must be the
    // overlay.
    EXPECT_EQ(window->childAt(QPoint(10, 10)), d) << "the overlay takes the presses";
    tap_window(window.get(), QPoint(10, 10));
    EXPECT_EQ(under_presses, 0);
    d->ok_button()->setFocus();
    test::key_click(d->ok_button(), Qt::Key_Return);
    EXPECT_EQ(oks, 1);
    EXPECT_TRUE(d->is_closed());
}

TEST_F(Dialogs, ErrorDetailToggleAndItsCut) {
    // Exactly the longest detail that is shown uncut; one character more is tried further down.
    const QString detail_1200(1200, QChar(u'ř'));
    show_error(window.get(), "Přihlášení", {}, "Neplatný e-mail nebo heslo.", detail_1200);
    auto* d = static_cast<ErrorDialog*>(DialogOverlay::open_dialogs(window.get()).back());
    // The height with the detail closed, kept to prove that opening and closing leaves nothing
    // behind.
    const int first = d->card_height();
    EXPECT_EQ(d->detail_view()->height(), 0);
    d->detail_button()->setFocus();
    test::key_click(d->detail_button(), Qt::Key_Space);
    EXPECT_TRUE(d->detail_open());
    EXPECT_EQ(d->detail_button()->text(), "Skrýt");
    EXPECT_EQ(d->detail_view()->text(), detail_1200) << "1200 characters are shown whole";
    EXPECT_EQ(d->detail_view()->height(), 240) << "a long detail stops at 240";
    EXPECT_GT(d->detail_view()->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
    // The detail is what a manager sends to support: Ctrl+A, Ctrl+C.
    QGuiApplication::clipboard()->clear();
    // The clipboard was emptied just before, so the text found there must come from this copy.
    // Selecting comes first because Ctrl+C takes the selection.
    d->detail_view()->setFocus();
    test::key_click(d->detail_view(), Qt::Key_A, Qt::ControlModifier);
    test::key_click(d->detail_view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), detail_1200);
    // The open detail adds its 240 to the 148 and the message. A label 100 high gives 488; from
    // 132 up the card stays at 520 and the detail has to fit into it.
    EXPECT_EQ(d->card_height(), std::min(520, 148 + d->message_label()->height() + 240));
    EXPECT_GT(d->card_height(), first);
    tap(d->detail_button());
    EXPECT_FALSE(d->detail_open());
    EXPECT_EQ(d->detail_button()->text(), "Detail");
    EXPECT_EQ(d->detail_view()->height(), 0);
    EXPECT_EQ(d->card_height(), first) << "Detail twice returns to the first height";

    // 1201 characters are cut to the first 1200 and an ellipsis, so the result is again 1201 long.
    EXPECT_EQ(shown_detail(detail_1200 + QChar(u'x')), detail_1200 + QStringLiteral("…"));
    EXPECT_EQ(shown_detail(QStringLiteral("krátký")), "krátký");
    EXPECT_EQ(shown_detail({}), "(bez technického detailu)");

    // A short detail takes its own height, at least 24.
    show_error(window.get(), "", {}, "Zpráva", "jedna řádka");
    auto* small = static_cast<ErrorDialog*>(DialogOverlay::open_dialogs(window.get()).back());
    EXPECT_EQ(small->findChild<TitleLabel*>()->text(), "Chyba");
    small->toggle_detail();
    // Four pixels are added to the text's height at the view's current width: a text 18 high would
    // need 22 and gets 24, one 30 high gets 34.
    EXPECT_EQ(small->detail_view()->height(),
              std::max(24, small->detail_view()->text_height(small->detail_view()->width()) + 4));
    // Shows that the height came from the text and not from the upper limit.
    EXPECT_LT(small->detail_view()->height(), 240);
}

TEST_F(Dialogs, ShowErrorWritesTheLogBeforeTheDialogAndReturnsTheShortMessage) {
    // The whole folder goes, so the log read below must come from this test, and writing it has to
    // cope with the folder missing.
    std::filesystem::remove_all(error_log_path().parent_path());
    bool log_existed_when_dialog_built = false;
    const QString shown =
        show_error(window.get(), "Automatické přihlášení",
                   std::make_exception_ptr(std::runtime_error("connection refused by peer")), {}, {}, "auto_login");
    log_existed_when_dialog_built = std::filesystem::exists(error_log_path());
    EXPECT_TRUE(log_existed_when_dialog_built);
    // The exception's own words stay out of the message. They appear in the detail, behind the
    // context in brackets, as checked below.
    EXPECT_EQ(shown, "Spojení se serverem ZBL selhalo.\nZkontrolujte internet a zkuste to znovu.");
    const std::string log = test::read_file(error_log_path());
    EXPECT_NE(log.find("Automatické přihlášení"), std::string::npos);
    EXPECT_NE(log.find("[auto_login]"), std::string::npos);
    auto* d = static_cast<ErrorDialog*>(DialogOverlay::open_dialogs(window.get()).back());
    EXPECT_EQ(d->message_label()->text(), shown);
    d->toggle_detail();
    EXPECT_TRUE(d->detail_view()->text().startsWith("[auto_login]"));
    EXPECT_TRUE(d->detail_view()->text().contains("connection refused by peer"));

    // Neither error nor message: the generic sentence.
    EXPECT_EQ(show_error(window.get(), "X"), "Došlo k neočekávané chybě. Podrobnosti jsou v Detailu.");
    auto* generic = static_cast<ErrorDialog*>(DialogOverlay::open_dialogs(window.get()).back());
    generic->toggle_detail();
    EXPECT_EQ(generic->detail_view()->text(), "(bez technického detailu)");
    int oks = 0;
    show_error(window.get(), "Y", {}, "Z", {}, {}, [&] { ++oks; });
    // The two earlier boxes are still open underneath; the last one is on top and receives the
    // tap.
    auto* third = DialogOverlay::open_dialogs(window.get()).back();
    tap_window(window.get(), QPoint(5, 5));
    EXPECT_FALSE(third->is_closed()) << "a tap outside does not close the error box";
    tap(button(third, "OK"));
    EXPECT_EQ(oks, 1);
}

// "Čeněk" is a first name in one label and a surname in another, so a search has to match anywhere
// in the label. The values differ from the positions by one, which tells a value from an index.
std::vector<PickerOption> players() {
    return {{"Čeněk Dvořák", 1}, {"Jan Novák", 2}, {"Zdeněk Čeněk", 3}, {"Petr Šťastný", 4}};
}

TEST_F(Dialogs, PickerSearchIsCaseAndDiacriticCaseAware) {
    auto* p = show_picker(window.get(), "Vyber hráče", players(), {}, "Žádné položky.", true);
    EXPECT_EQ(p->card_height(), 480);
    ASSERT_NE(p->search_input(), nullptr);
    EXPECT_EQ(p->search_input()->placeholderText(), "Hledat jméno…");
    EXPECT_EQ(QApplication::focusWidget(), p->search_input());
    EXPECT_EQ(p->shown_labels(), QStringList({"Čeněk Dvořák", "Jan Novák", "Zdeněk Čeněk", "Petr Šťastný"}));
    struct Case {
        QString typed;
        QStringList hits;
    };
    // The typed text is trimmed and compared without regard to case, but accents count. The last
    // case empties the field and must bring all the options back in their first order.
    const Case cases[] = {
        {"čEnĚk", {"Čeněk Dvořák", "Zdeněk Čeněk"}},
        {"  ČENĚK ", {"Čeněk Dvořák", "Zdeněk Čeněk"}},
        {"ŠŤAST", {"Petr Šťastný"}},
        {"novák", {"Jan Novák"}},
        {"cenek", {}},  // diacritics are letters of their own
        {"", {"Čeněk Dvořák", "Jan Novák", "Zdeněk Čeněk", "Petr Šťastný"}},
    };
    for (const Case& c : cases) {
        p->search_input()->setText(c.typed);
        test::process_events();
        EXPECT_EQ(p->shown_labels(), c.hits) << c.typed.toStdString();
        EXPECT_EQ(p->shows_empty_text(), c.hits.isEmpty()) << c.typed.toStdString();
    }
    // The last case left the whole list shown, so all four rows are measured; rows that are hidden
    // are passed over.
    for (auto* row : p->findChildren<ListItemButton*>())
        if (!row->isHidden()) {
            EXPECT_EQ(row->height(), 56);
        }
}

TEST_F(Dialogs, PickerSelectCancelAndTapOutside) {
    QVariant chosen;
    int cancels = 0;
    auto* p = show_picker(
        window.get(), "Oddíl", players(), [&](const QVariant& v) { chosen = v; }, "Žádné položky.", false,
        [&] { ++cancels; });
    EXPECT_EQ(p->card_height(), 420);
    EXPECT_EQ(p->search_input(), nullptr);
    test::process_events();
    ListItemButton* third = nullptr;
    for (auto* row : p->findChildren<ListItemButton*>())
        if (row->title_label()->text() == "Zdeněk Čeněk") third = row;
    ASSERT_NE(third, nullptr);
    tap(third);
    EXPECT_TRUE(p->is_closed());
    // The callback gets the option's value: this row is at index 2 and its value is 3.
    EXPECT_EQ(chosen.toInt(), 3);

    auto* q = show_picker(
        window.get(), "Oddíl", players(), [&](const QVariant& v) { chosen = v; }, "", false, [&] { ++cancels; });
    tap(q->cancel_button());
    EXPECT_EQ(cancels, 1);

    // Cleared because it still holds 3 from the first picker; otherwise a call that should not
    // happen could not be told from the old value.
    chosen = {};
    auto* r = show_picker(
        window.get(), "Oddíl", players(), [&](const QVariant& v) { chosen = v; }, "", false, [&] { ++cancels; });
    test::process_events();
    // The overlay covers the window from its top left corner, so the card's position can be used
    // as a point in the window.
    tap_window(window.get(), r->card()->geometry().topLeft() + QPoint(6, 6));  // on the card: stays open
    EXPECT_FALSE(r->is_closed());
    tap_window(window.get(), QPoint(5, 5));
    EXPECT_TRUE(r->is_closed());
    EXPECT_EQ(cancels, 1) << "a tap outside calls neither callback";
    EXPECT_FALSE(chosen.isValid());

    auto* empty = show_picker(window.get(), "Oddíl", {}, {}, "Nic tu není.");
    EXPECT_TRUE(empty->shows_empty_text());
    EXPECT_TRUE(empty->shown_labels().isEmpty());
}

TEST_F(Dialogs, EscapeDoesWhatCancelOrAPressOutsideDoesAndTheFocusComesBack) {
    auto* opener = new PrimaryButton("Otevřít dialog", window.get());
    opener->setGeometry(0, 0, 200, 48);
    opener->show();
    // Qt reports a focus widget only within the active window, and the focus checks below depend
    // on that.
    window->activateWindow();
    std::string ran;
    // Makes a callback that records its name. The inner lambda keeps the pointer by value and
    // refers to the test's own string, so it stays usable after this call returns.
    const auto note = [&ran](const char* what) { return [&ran, what] { ran = what; }; };
    struct Case {
        const char* name;
        std::function<DialogOverlay*()> open;
        bool closes;
        // The callback that Escape is expected to run, empty where it must run none.
        std::string ran;
    };
    // Escape closes a dialog that has a way to cancel and runs that callback. The plain message
    // and the error box offer just OK, so there it neither closes them nor counts as a
    // confirmation.
    const std::vector<Case> cases = {
        {"message with cancel", [&] { return show_message(window.get(), "T", "Z", note("ok"), note("cancel")); }, true,
         "cancel"},
        {"message alone", [&] { return show_message(window.get(), "T", "Z", note("ok")); }, false, ""},
        {"quit confirmation",
         [&] { return show_quit_confirm(window.get(), note("quit"), note("minimize"), note("back")); }, true, "back"},
        {"error box",
         [&] {
             show_error(window.get(), "Chyba", {}, "Zpráva", {}, {}, note("ok"));
             return DialogOverlay::open_dialogs(window.get()).back();
         },
         false, ""},
        {"picker",
         [&] {
             return show_picker(
                 window.get(), "Vyberte", {{"A", 1}, {"B", 2}}, [&](const QVariant&) { ran = "select"; }, {}, false,
                 note("cancel"));
         },
         true, "cancel"},
        {"picker with search",
         [&] {
             return show_picker(
                 window.get(), "Vyberte", {{"A", 1}}, [&](const QVariant&) { ran = "select"; }, {}, true,
                 note("cancel"));
         },
         true, "cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        // The control must hold the focus before the dialog opens, since that is the place the
        // focus is to return to.
        opener->setFocus(Qt::OtherFocusReason);
        DialogOverlay* d = c.open();
        // Stops the test here because the key goes to whatever has the focus; outside the dialog
        // the results below would mean nothing.
        ASSERT_TRUE(d->isAncestorOf(QApplication::focusWidget())) << "the dialog has the focus";
        test::key_click(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(d->is_closed(), c.closes);
        EXPECT_EQ(ran, c.ran);
        // The two kinds that Escape leaves open are closed by hand, so the return of the focus is
        // checked for both ways of closing.
        if (!d->is_closed()) d->close_dialog();
        // Checked before any events are run: closing itself has to give the focus back, not a
        // later event.
        EXPECT_EQ(QApplication::focusWidget(), opener) << "the focus is back on the control that opened it";
        test::process_events();
    }
}

TEST_F(Dialogs, ThePickerStartsOnTheActiveOptionAndUpDownWalkTheOptions) {
    window->activateWindow();
    QVariant chosen;
    // The third member marks the active option, so the focus should start on the second row and
    // not on the first.
    auto* p = show_picker(window.get(), "Vyberte oddíl", {{"A", 1}, {"B (aktivní)", 2, true}, {"C", 3}},
                          [&](const QVariant& v) { chosen = v; });
    const auto rows = p->option_rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);
    // The walk goes from row 1 to 2, stays at 2 on the second Down, then goes up through 1 to 0,
    // where Return picks the value 1.
    test::key_click(rows[1], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[2]);
    test::key_click(rows[2], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[2]) << "the last stays";
    test::key_click(rows[2], Qt::Key_Up);
    test::key_click(rows[1], Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);
    test::key_click(rows[0], Qt::Key_Return);
    EXPECT_EQ(chosen, QVariant(1));

    // With a search the field starts; Return takes the first hit.
    auto* s = show_picker(
        window.get(), "Hráč", {{"Novák", 1}, {"Nováková", 2}, {"Dvořák", 3}}, [&](const QVariant& v) { chosen = v; },
        {}, true);
    EXPECT_EQ(QApplication::focusWidget(), s->search_input());
    // Lower case "dvo" leaves just "Dvořák", the third option but the first one shown, so Return
    // must choose among the filtered rows. The value still held from the first picker is 1, so the
    // 3 can come only from here.
    test::type_text(s->search_input(), QStringLiteral("dvo"));
    test::key_click(s->search_input(), Qt::Key_Return);
    EXPECT_EQ(chosen, QVariant(3));
    EXPECT_TRUE(s->is_closed());
}

}  // namespace
}  // namespace zbl::ui
