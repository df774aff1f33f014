// The dashboard screen offscreen over the stand-in: the load as drawn (status, accounts line,
// season chip, rows with their account names, the finished caption), the highlighted next match
// with its countdown, opening a match by mouse and by keyboard into the live page and back, and a
// logo that arrives later redrawing only its rows.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>

#include "presentation/countdown.hpp"
#include "presentation/match_start.hpp"
#include "screen_fixture.hpp"
#include "ui/buttons.hpp"
#include "ui/labels.hpp"
#include "ui/logo_support.hpp"
#include "ui/screens/match_list.hpp"
#include "ui/screens/live_view.hpp"
#include "ui/screens/match_list_model.hpp"
#include "ui/screens/menu_screen.hpp"
#include "ui/theme.hpp"
#include "ui/user_input.hpp"

namespace zbl::test {
namespace {

using ui::MatchList;
using ui::MatchListModel;
using ui::MatchRowDelegate;
using ui::MenuScreen;

// The match items of the list, in list order.
std::vector<const MatchRow*> match_rows(const MenuScreen& screen) {
    // The model also holds items that are not matches, such as the caption, and match_row gives
    // null for those. Skipping them keeps list order but means a position in this vector is not an
    // item index; use match_index with item_of_match to get back to the item.
    const MatchListModel& model = screen.match_list()->list_model();
    std::vector<const MatchRow*> rows;
    for (int i = 0; i < model.rowCount(); ++i)
        if (const MatchRow* row = model.match_row(i)) rows.push_back(row);
    return rows;
}

// A mouse press on the row of the match, as a user taps it.
void press_match(MenuScreen& screen, size_t match_index) {
    MatchList* list = screen.match_list();
    // A match index and an item index can differ, because the caption takes up an item of its own,
    // so the index is translated first. Scrolling comes before reading the rectangle, since the
    // press is sent in viewport coordinates and a row out of view could not be hit.
    list->scrollTo(list->list_model().index(list->list_model().item_of_match(match_index)));
    const QRect rect = list->match_rect(match_index);
    // A fatal assertion leaves only this helper, so after a failure here the calling test still
    // runs on to its next check.
    ASSERT_FALSE(rect.isEmpty());
    test::mouse_press(list->viewport(), rect.center());
    test::mouse_release(list->viewport(), rect.center());
}

// Counts the live mode's refreshes of its status area.
class RefreshCountingPage : public SilentLiveModeView {
public:
    void show_status_area(const LiveStatusView&) override { ++refreshes; }
    int refreshes = 0;
};

// Tests built on this fixture share one sequence: add accounts, show the screen, call on_enter to
// start the load, then wait with loaded() before reading rows.
class MenuScreenTest : public ScreenTest {
protected:
    void two_accounts() {
        // add returns the key by which the account store knows the account. Both accounts are
        // added, but only Jan is made active and logged in to the browse service.
        jan = add(JAN, JAN_PASSWORD, "Jan");
        petra = add(PETRA, PETRA_PASSWORD, "Petra");
        context.account_store().set_active(jan);
        context.browse_service().login(JAN, JAN_PASSWORD);
    }
    // Does not call on_enter, so a test can still attach a live page or look at the initial state
    // before loading begins. The caller owns the screen while ui.targets keeps a bare pointer to
    // it, so the screen must be kept alive as long as the core may navigate to it.
    std::unique_ptr<MenuScreen> shown_screen() {
        auto screen = std::make_unique<MenuScreen>(core.dashboard_flow());
        ui.targets[Screen::menu] = screen.get();
        screen->resize(720, 780);
        screen->show();
        return screen;
    }
    // Waits for the flow to finish loading and also for the runner to have no job left, so nothing
    // still in the background changes the rows while a test reads them.
    bool loaded(MenuScreen& screen) {
        return wait_until([&] { return !screen.flow().matches_loading() && runner.running() == 0; });
    }
    std::string jan, petra;
};

TEST_F(MenuScreenTest, TheLoadOfAllAccountsIsDrawn) {
    two_accounts();
    auto screen = shown_screen();
    // The first text is there before on_enter; the longer one must appear as soon as on_enter
    // returns, before any result has come in.
    EXPECT_EQ(screen->status_text(), QStringLiteral("Načítám…"));
    screen->on_enter();
    EXPECT_EQ(screen->status_text(), QStringLiteral("Načítám zápasy ze všech účtů…"));
    ASSERT_TRUE(loaded(*screen));
    const auto& flow = screen->flow();
    ASSERT_FALSE(flow.matches().empty());
    EXPECT_EQ(screen->status_text().toStdString(), flow.status());
    EXPECT_TRUE(screen->status_text().contains(QStringLiteral(" · 2 účtů")));
    EXPECT_EQ(screen->accounts_text(), QStringLiteral("Jan · Petra"));
    EXPECT_EQ(screen->season_text(), QStringLiteral("2026/2027"));
    const MatchListModel& model = screen->match_list()->list_model();
    const auto rows = match_rows(*screen);
    // One row for each match, no more and no fewer; the loop below then pairs them through
    // match_index rather than by position.
    ASSERT_EQ(rows.size(), flow.matches().size());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(screen->match_list());
    ASSERT_NE(list, nullptr);
    for (const MatchRow* row : rows) {
        const Match& match = flow.matches()[row->match_index];
        EXPECT_TRUE(QString::fromStdString(row->meta).startsWith(QString::fromStdString(*match.account_name + " · ")))
            << row->meta;
        EXPECT_EQ(row->title, match_title(match_sides(match, match.account_club_id)));
        EXPECT_EQ(row->date_text, match_date_text(match));
        // A screen reader reads the row as it shows: title, meta text, date (and countdown).
        const int item = model.item_of_match(row->match_index);
        // The accessible children are numbered like the model's items, caption included, so the
        // item index is used here and not the match index.
        QAccessibleInterface* child = list->child(item);
        ASSERT_NE(child, nullptr);
        std::string spoken = row->title;
        // Empty parts are left out together with their separator. A row without a countdown is
        // read as "title, meta, date", with no comma hanging at the end.
        for (const std::string& part : {row->meta, row->date_text, row->countdown.value_or("")})
            if (!part.empty()) spoken += ", " + part;
        EXPECT_EQ(child->text(QAccessible::Name).toStdString(), spoken);
    }
    const auto counts = count_matches(flow.matches(), static_cast<long long>(flow.matches().size()));
    int captions = 0;
    for (int i = 0; i < model.rowCount(); ++i) {
        EXPECT_NE(model.kind(i), MatchListModel::Kind::empty_card);
        if (model.kind(i) != MatchListModel::Kind::caption) continue;
        ++captions;
        EXPECT_EQ(model.text(i).toStdString(), finished_section_caption(static_cast<size_t>(counts.finished)));
        // The caption stands between the active and the finished matches.
        EXPECT_EQ(i, static_cast<int>(flow.matches().size() - static_cast<size_t>(counts.finished)));
    }
    // The caption exists only when there is something below it; a list with no finished match has
    // none.
    EXPECT_EQ(captions, counts.finished > 0 ? 1 : 0);
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(MenuScreenTest, TheNextMatchIsHighlightedWithItsCountdown) {
    two_accounts();
    auto screen = shown_screen();
    screen->on_enter();
    ASSERT_TRUE(loaded(*screen));
    const auto& matches = screen->flow().matches();
    // The expected match is worked out from the flow's own list and the fixture's clock, so the
    // test names no particular match. The result is an index into matches, comparable with
    // match_index.
    const auto next = find_next_upcoming_match(matches, wall_clock.now());
    ASSERT_TRUE(next);
    int highlighted = 0;
    MatchList* list = screen->match_list();
    for (const MatchRow* row : match_rows(*screen)) {
        if (row->match_index != *next) {
            EXPECT_FALSE(row->highlighted);
            EXPECT_FALSE(row->countdown);
            EXPECT_EQ(list->match_rect(row->match_index).height(), MatchRowDelegate::HEIGHT);
            continue;
        }
        ++highlighted;
        EXPECT_TRUE(row->highlighted);
        // The countdown is the parsed start minus the fixture's clock, formatted by the same
        // function the row is expected to agree with. It is asserted to exist first, because an
        // absent expected value could not be dereferenced.
        const auto expected = format_time_until(*parse_match_start(matches[*next]) - wall_clock.now());
        ASSERT_TRUE(expected);
        EXPECT_EQ(row->countdown, *expected);
        // Only the row with a countdown is taller, so rows do not share one height and a position
        // cannot be computed by multiplying.
        EXPECT_EQ(list->match_rect(row->match_index).height(), MatchRowDelegate::HEIGHT_WITH_COUNTDOWN);
    }
    EXPECT_EQ(highlighted, 1);
    const auto normal = MatchRowDelegate::row_colors(false, false);
    EXPECT_EQ(normal.fill, ui::color(ui::Theme::SURFACE));
    EXPECT_EQ(normal.border, ui::color(ui::Theme::BORDER));
    const auto next_row = MatchRowDelegate::row_colors(true, false);
    EXPECT_EQ(next_row.fill, ui::color(ui::Theme::PRIMARY_LIGHT));
    EXPECT_EQ(next_row.border, ui::color(ui::Theme::PRIMARY));
    EXPECT_EQ(next_row.title, ui::color(ui::Theme::PRIMARY_DARK));
    // The second flag leaves the fill of a highlighted row as it is, while on a normal row it
    // changes the border to the light primary colour.
    EXPECT_EQ(MatchRowDelegate::row_colors(true, true).fill, ui::color(ui::Theme::PRIMARY_LIGHT));
    EXPECT_EQ(MatchRowDelegate::row_colors(false, true).border, ui::color(ui::Theme::PRIMARY_LIGHT));

    // The highlighted row is painted in its colours, where the list shows it.
    list->scrollTo(list->list_model().index(list->list_model().item_of_match(*next)));
    // Pending events are handled before the rectangle is read and the picture taken, so both
    // describe the list after the scroll.
    test::process_events();
    const QRect at = list->match_rect(*next);
    const QImage shot = list->viewport()->grab().toImage();
    // Sampled four pixels below the top edge, so the point lies inside the row and not on its
    // border. Widget coordinates are used directly as image pixels, which holds at a device pixel
    // ratio of 1.
    EXPECT_EQ(shot.pixelColor(at.center().x(), at.top() + 4).rgb(), ui::color(ui::Theme::PRIMARY_LIGHT).rgb());
}

TEST_F(MenuScreenTest, AFailedLoadEmptiesTheListWithoutTheNoMatchesCard) {
    jan = add(JAN, JAN_PASSWORD, "Jan");
    context.browse_service().login(JAN, JAN_PASSWORD);
    stub::FaultRule down;
    down.path = "/seasons";
    down.status = 503;
    down.times = 0;
    // The fault must be in place before on_enter, because that call starts the load which has to
    // run into it.
    stub.add_fault(down);
    auto screen = shown_screen();
    screen->on_enter();
    ASSERT_TRUE(loaded(*screen));
    // One failed load reports one error. The fatal check also protects the front() call that
    // follows.
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(screen->status_text().toStdString(), ui.errors.front().box.message);
    // An empty list after a failure differs from a successful load that found nothing: zero items
    // also rules out the card.
    EXPECT_EQ(screen->match_list()->list_model().rowCount(), 0) << "no rows and no card";
}

TEST_F(MenuScreenTest, PressingARowOpensTheLivePageAndZpetReloadsTheList) {
    two_accounts();
    auto screen = shown_screen();
    // A plain widget is enough for the screen to switch to; the refreshes are observed separately,
    // through the view set on the live mode flow.
    auto* live = new QWidget;
    screen->set_live_view(live);
    RefreshCountingPage page;
    core.live_mode_flow().set_view(&page);
    screen->on_enter();
    ASSERT_TRUE(loaded(*screen));
    const MatchRow* row = match_rows(*screen).front();
    // The id is copied before the press, so the later comparisons do not depend on the list
    // staying as it was.
    const long long id = screen->flow().matches()[row->match_index].id;
    press_match(*screen, row->match_index);
    // Opening runs in the background: the press only sets this text, and the result is there once
    // busy() turns false.
    EXPECT_EQ(screen->status_text(), QStringLiteral("Otevírám zápas…"));
    ASSERT_TRUE(wait_until([&] { return !screen->flow().busy(); }));
    ASSERT_TRUE(ui.errors.empty()) << ui.errors.front().box.message;
    EXPECT_TRUE(screen->showing_live());
    EXPECT_EQ(screen->live_view(), live);
    // The core handed the opened match to the live mode.
    ASSERT_TRUE(core.live_mode_flow().active());
    ASSERT_TRUE(core.live_mode_flow().detail());
    EXPECT_EQ(core.live_mode_flow().detail()->match.id, id);
    ASSERT_TRUE(core.live_upload().detail());
    EXPECT_EQ(core.live_upload().detail()->match.id, id);
    // The UI tick refreshes the live page while the screen is shown.
    const int entered = page.refreshes;
    ASSERT_TRUE(wait_until([&] { return page.refreshes > entered; }));

    // The generation tells a new load from the old one. Without it, loaded() could succeed on the
    // rows from before the match was opened.
    const auto generation = screen->flow().load_generation();
    core.live_mode_flow().leave();
    EXPECT_FALSE(screen->showing_live());
    EXPECT_EQ(screen->flow().load_generation(), generation + 1);
    ASSERT_TRUE(loaded(*screen));
    EXPECT_FALSE(match_rows(*screen).empty());
    screen->on_leave();
    // The page is a local and the core belongs to the fixture, so the core must let go of the
    // pointer before the test returns.
    core.live_mode_flow().set_view(nullptr);
}

TEST_F(MenuScreenTest, TheLivePagesZpetLeadsBackToTheListThroughTheCore) {
    two_accounts();
    auto screen = shown_screen();
    // The real page runs over the same flow as the core, so its back button goes through the core
    // and the screen has to follow, with no direct call from the test.
    auto* live = new ui::LiveView(core.live_mode_flow());
    screen->set_live_view(live);
    screen->on_enter();
    ASSERT_TRUE(loaded(*screen));
    press_match(*screen, match_rows(*screen).front()->match_index);
    ASSERT_TRUE(wait_until([&] { return !screen->flow().busy(); }));
    ASSERT_TRUE(screen->showing_live());
    ASSERT_TRUE(live->flow().active());
    const auto generation = screen->flow().load_generation();
    // The preview opened with the live mode; closed first, as a user does to reach the page.
    ASSERT_NE(live->preview_window().close_button(), nullptr);
    test::mouse_click(live->preview_window().close_button());
    // No release follows before the checks, so the button has to act on the press itself.
    test::mouse_press(live->back_button());
    EXPECT_FALSE(live->flow().active());
    EXPECT_FALSE(screen->showing_live());
    EXPECT_EQ(screen->flow().load_generation(), generation + 1);
    ASSERT_TRUE(loaded(*screen));
    screen->on_leave();
}

TEST_F(MenuScreenTest, TabEntersTheListArrowsPassTheCaptionAndReturnOpensAMatch) {
    jan = add(JAN, JAN_PASSWORD, "Jan");
    context.account_store().set_active(jan);
    context.browse_service().login(JAN, JAN_PASSWORD);
    auto screen = shown_screen();
    screen->set_live_view(new QWidget);
    // Qt reports keyboard focus only in the active window, so the window is activated before the
    // list is given focus.
    screen->activateWindow();
    screen->on_enter();
    ASSERT_TRUE(loaded(*screen));
    MatchList* list = screen->match_list();
    const MatchListModel& model = list->list_model();
    int caption = -1;
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.kind(i) == MatchListModel::Kind::caption) caption = i;
    // Being above 0, and not merely found, guarantees an active match right before the caption,
    // which the arrow steps below start from.
    ASSERT_GT(caption, 0) << "the fixture has finished matches";

    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    // Focus arriving by Tab must select a match, never the caption, for which match_row would be
    // null.
    ASSERT_TRUE(model.match_row(list->currentIndex().row()));
    EXPECT_EQ(list->focus_ring_item(), list->currentIndex().row());
    // Down from the last active match lands on the first finished one, past the caption; Up back.
    list->setCurrentIndex(model.index(caption - 1));
    test::key_click(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), caption + 1);
    test::key_click(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), caption - 1);
    test::key_click(list, Qt::Key_Home);
    EXPECT_EQ(list->currentIndex().row(), 0);

    const long long id = screen->flow().matches()[model.match_row(0)->match_index].id;
    test::key_click(list, Qt::Key_Return);
    EXPECT_EQ(screen->status_text(), QStringLiteral("Otevírám zápas…"));
    ASSERT_TRUE(wait_until([&] { return !screen->flow().busy(); }));
    ASSERT_TRUE(screen->showing_live());
    ASSERT_TRUE(core.live_upload().detail());
    EXPECT_EQ(core.live_upload().detail()->match.id, id);
    screen->on_leave();
}

// Uses the list alone, without core or screen, so the logo lookup and the moment of arrival are
// both in the test's hands.
TEST(MatchListLogos, ALogoThatArrivesLaterRedrawsOnlyTheRowsThatShowIt) {
    auto window = test::make_window(700, 400);
    auto* list = new MatchList(window.get());
    list->resize(700, 400);
    list->show();
    QPixmap red(64, 64);
    red.fill(QColor("#FF00FF"));
    QString arrived;
    // The lookup captures by reference and compares with the current value of arrived, so
    // assigning that string later is what makes the logo available. Until then it returns a null
    // pixmap.
    list->delegate().set_logo_lookup([&](const QString& url) { return url == arrived ? red : QPixmap(); });
    MatchListView view;
    for (size_t i = 0; i < 3; ++i) {
        MatchRow row;
        row.match_index = i;
        row.title = "Zápas " + std::to_string(i);
        row.sides.opponent.name = "Sokol Brno";
        // Only match 1 uses b.png while 0 and 2 share a.png, so exactly one row is affected when
        // b.png arrives.
        row.sides.opponent.logo_url = i == 1 ? "https://loga.example/b.png" : "https://loga.example/a.png";
        row.sides.own.name = "TJ Husovice";
        view.active.push_back(row);
    }
    list->list_model().set_view(view, true);
    test::process_events();
    const auto logo_pixel = [&](size_t match) {
        const QRect r = list->match_rect(match);
        // Each call renders the viewport anew, so the pixel shows what the delegate would paint
        // now. It cannot show which rows were asked to repaint; the signal count below does that.
        const QImage shot = list->viewport()->grab().toImage();
        // The middle of the opponent's logo box; initials leave it the box's own fill.
        return shot.pixelColor(r.left() + ui::Theme::SPACE_SM + MatchRowDelegate::OPPONENT_LOGO / 2, r.center().y())
            .rgb();
    };
    EXPECT_NE(logo_pixel(1), QColor("#FF00FF").rgb());

    test::SignalLog changed(&list->list_model(), &QAbstractItemModel::dataChanged);
    // Set before logo_ready, so that a repaint caused by the signal already finds the picture.
    arrived = QStringLiteral("https://loga.example/b.png");
    list->list_model().logo_ready(arrived);
    // A single change signal starting at row 1; a reset or a signal for each row would fail here.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(std::get<0>(changed.front()).row(), 1);
    test::process_events();
    EXPECT_EQ(logo_pixel(1), QColor("#FF00FF").rgb());
    EXPECT_NE(logo_pixel(0), QColor("#FF00FF").rgb());
}

TEST_F(MenuScreenTest, FooterAndHeaderButtonsNavigate) {
    two_accounts();
    auto screen = shown_screen();
    // The screen was never entered, so the buttons are shown to work without a loaded list.
    // Screens are recorded in the order of the requests.
    test::mouse_press(screen->settings_button());
    test::mouse_press(screen->accounts_button());
    EXPECT_EQ(ui.screens, (std::vector<Screen>{Screen::settings, Screen::accounts}));
    test::mouse_press(screen->sign_out_button());
    // Signing out finishes later, so the test waits for the third navigation before checking that
    // the session has no user.
    ASSERT_TRUE(wait_until([&] { return ui.screens.size() == 3; }));
    EXPECT_EQ(ui.screens.back(), Screen::accounts);
    EXPECT_FALSE(context.session().user());
}

}  // namespace
}  // namespace zbl::test
