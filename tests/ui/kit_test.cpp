/*
 * Checks the widget kit from its colour helpers and built-in font up to whole widgets and lists. A
 * widget is asked what it says of itself (fill, border, text colour, size), and this is compared
 * with the Theme values or, in the painting tests, with pixels of a grabbed image. Widgets given a
 * window as parent belong to it, so their plain new has no delete. Tests that read the focus back
 * activate the window first, since Qt gives keyboard focus only inside the active window. Those
 * near the end ask Qt's accessibility interfaces for roles, names and actions, and run the actions
 * to see that the widgets respond.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QResource>
#include <QVBoxLayout>

#include "ui/accessibility.hpp"
#include "ui/badge.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/dialogs.hpp"
#include "ui/kit_fonts.hpp"
#include "ui/labels.hpp"
#include "ui/painting.hpp"
#include "ui/qt_app.hpp"
#include "ui/rows.hpp"
#include "ui/screen_header.hpp"
#include "ui/screens/match_list.hpp"
#include "ui/screens/match_list_model.hpp"
#include "ui/text_input.hpp"
#include "ui/theme.hpp"
#include "ui/user_input.hpp"

namespace zbl::ui {
namespace {

TEST(Theme, RgbaReadsHexWithOrWithoutHash) {
    const QColor c = rgba("#1D4ED8");
    // The hex pairs 1D, 4E and D8 are 29, 78 and 216. With no second argument the colour is
    // opaque.
    EXPECT_EQ(c.red(), 29);
    EXPECT_EQ(c.green(), 78);
    EXPECT_EQ(c.blue(), 216);
    EXPECT_DOUBLE_EQ(c.alphaF(), 1.0);
    const QColor half = rgba("1D4ED8", 0.5);
    // rgb() leaves the alpha out, so this compares the three channels alone: neither the missing
    // hash nor the opacity may change them.
    EXPECT_EQ(half.rgb(), c.rgb());
    // QColor stores its channels as integers, so 0.5 does not come back exactly. One step of an
    // 8-bit alpha is 1/255, about 0.004, well within the tolerance.
    EXPECT_NEAR(half.alphaF(), 0.5, 0.01);
    // A doubled hash is dropped as well and does not shift the digits.
    EXPECT_EQ(rgba("##0F766E").rgb(), QColor(0x0F, 0x76, 0x6E).rgb());
}

TEST(Theme, DarkenAndSoftKeepWhatTheyShould) {
    const QColor d = darken(color(Theme::PRIMARY));
    // Each channel is scaled by 0.88: 29 becomes 25.52 and 216 becomes 190.08. The tolerance of
    // 0.005 lets a rounding to whole 1/255 steps (0.0039) pass but not a different factor. The
    // alpha stays out of the scaling.
    EXPECT_NEAR(d.redF(), 29 / 255.0 * 0.88, 0.005);
    EXPECT_NEAR(d.blueF(), 216 / 255.0 * 0.88, 0.005);
    EXPECT_DOUBLE_EQ(d.alphaF(), 1.0);
    const QColor s = rgba_soft(color(Theme::ERROR));
    // The soft variant differs from its source in opacity alone, so the tint follows whatever is
    // under it.
    EXPECT_EQ(s.rgb(), color(Theme::ERROR).rgb());
    EXPECT_NEAR(s.alphaF(), 0.16, 0.01);
}

TEST(Theme, KitFaceIsBuiltInRegularAndBold) {
    // Regular and bold come from separate files but register under one family, so the list holds a
    // single name.
    EXPECT_EQ(register_kit_fonts(), QStringList{QStringLiteral("DejaVu Sans")});
    for (const char* file : KIT_FONT_FILES) {
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(file))) << file;
        // Read in place from the program's image, never unpacked into memory first.
        EXPECT_EQ(QResource(QString::fromLatin1(file)).compressionAlgorithm(), QResource::NoCompression) << file;
    }
    // The licence is read by its resource path like the faces; if it is left out of the resources,
    // open() fails here.
    QFile license(QString::fromLatin1(KIT_FONT_LICENSE));
    ASSERT_TRUE(license.open(QIODevice::ReadOnly));
    EXPECT_TRUE(license.readAll().contains("Bitstream Vera")) << "the licence travels with the faces";
    const QStringList styles = QFontDatabase::styles(QStringLiteral("DejaVu Sans"));
    // DejaVu calls its regular style "Book", so looking for "Regular" would not find it. On
    // failure the message lists the styles that were found.
    EXPECT_TRUE(styles.contains(QStringLiteral("Book"))) << styles.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(styles.contains(QStringLiteral("Bold"))) << styles.join(QLatin1Char(',')).toStdString();
    for (bool bold : {false, true}) {
        // QFontInfo describes the font Qt really picked, not the one asked for. A silent fallback
        // to a system face, or a missing bold, shows up here and not in the QFont itself.
        const QFontInfo shown(font(Theme::FONT_BODY, bold));
        EXPECT_EQ(shown.family(), "DejaVu Sans");
        EXPECT_EQ(shown.bold(), bold);
        EXPECT_EQ(shown.pixelSize(), Theme::FONT_BODY);
    }
}

TEST(SoftBadge, WidthFollowsTheCharacterCount) {
    struct Case {
        QString text;
        double width;
    };
    // The width is 7.5 px a character plus 16, but at least 56. Seven characters give 7 x 7.5 + 16
    // = 68.5 and sixteen give 136; the space in the last case counts as a character.
    const Case cases[] = {
        {QString(), 56.0},
        {QStringLiteral("OK"), 56.0},                 // 2 x 7.5 + 16 = 31 -> the minimum
        {QStringLiteral("Aktivní"), 68.5},            // 7 characters, í counted once
        {QStringLiteral("Čeká na výsledky"), 136.0},  // 16 characters, 20 UTF-8 bytes
        {QStringLiteral("12345 6"), 68.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(badge_width(c.text), c.width) << c.text.toStdString();
        SoftBadge badge(c.text);
        // A widget is a whole number of pixels wide, so the half pixel is rounded up: 68.5 becomes
        // 69 and the text keeps all its room.
        EXPECT_EQ(badge.width(), static_cast<int>(std::ceil(c.width))) << c.text.toStdString();
        EXPECT_EQ(badge.height(), 24);
    }
}

TEST(SoftBadge, TonesAndUnknownToneIsNeutral) {
    // Tones come in two kinds: "success" is a solid fill under white text, while "warning" is a
    // tint at 16 % opacity.
    EXPECT_EQ(SoftBadge("x", "success").background(), color(Theme::SUCCESS));
    EXPECT_EQ(SoftBadge("x", "success").text_color(), QColor(Qt::white));
    EXPECT_EQ(SoftBadge("x", "primary").text_color(), color(Theme::PRIMARY_DARK));
    EXPECT_NEAR(SoftBadge("x", "warning").background().alphaF(), 0.16, 0.01);
    EXPECT_EQ(SoftBadge("x", "error").text_color(), color(Theme::ERROR));
    // The tone is a plain string, so a misspelt one still compiles. It ends up with the neutral
    // pair of colours checked here.
    const SoftBadge unknown("x", "sparkly");
    EXPECT_EQ(unknown.background(), color(Theme::SURFACE_ALT));
    EXPECT_EQ(unknown.text_color(), color(Theme::TEXT_SECONDARY));
}

TEST(ListItemButton, HeightWithAndWithoutSubtitle) {
    ListItemButton plain(QStringLiteral("Sokol Husovice"));
    EXPECT_EQ(plain.height(), Theme::LIST_ITEM_HEIGHT);
    // The row height can be changed only while there is no subtitle; the same call further down
    // leaves the two-line row at its fixed height.
    plain.set_row_height(56);
    EXPECT_EQ(plain.height(), 56);

    ListItemButton with_subtitle(QStringLiteral("Sokol Husovice"), QStringLiteral("spravce@sokol-husovice.cz"),
                                 QStringLiteral("Aktivní"), "success");
    EXPECT_EQ(with_subtitle.height(), ListItemButton::HEIGHT_WITH_SUBTITLE);
    with_subtitle.set_row_height(56);
    EXPECT_EQ(with_subtitle.height(), ListItemButton::HEIGHT_WITH_SUBTITLE);
    ASSERT_NE(with_subtitle.badge(), nullptr);
    // The status text has 7 characters, so the badge is 68.5 px rounded up to 69.
    EXPECT_EQ(with_subtitle.badge()->width(), 69);
    // Parts that were not asked for are not created, and their getters return null; a caller has
    // to check before using them.
    EXPECT_EQ(plain.badge(), nullptr);
    EXPECT_EQ(plain.subtitle_label(), nullptr);
}

TEST(SettingsCheckRow, StatesAndDisabledRow) {
    auto window = test::make_window(400, 200);
    auto* row = new SettingsCheckRow(QStringLiteral("Načítat všechny účty"), false, window.get());
    row->setGeometry(10, 10, 300, 48);
    row->show();
    EXPECT_EQ(row->height(), Theme::BUTTON_HEIGHT);
    EXPECT_EQ(row->mark(), "[ ]");
    EXPECT_EQ(row->mark_color(), color(Theme::TEXT_MUTED));
    EXPECT_EQ(row->text_color(), color(Theme::TEXT_SECONDARY));
    EXPECT_DOUBLE_EQ(row->row_opacity(), 1.0);

    // The log has to listen before the first press, as it counts only what is emitted from here
    // on.
    test::SignalLog changed(row, &SettingsCheckRow::active_changed);
    test::mouse_press(row);
    EXPECT_TRUE(row->active()) << "the press toggles, not the release";
    test::mouse_release(row);
    EXPECT_TRUE(row->active());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(row->mark(), "[x]");
    EXPECT_EQ(row->mark_color(), color(Theme::PRIMARY));
    EXPECT_EQ(row->text_color(), color(Theme::TEXT_PRIMARY));

    row->setEnabled(false);
    // Disabling keeps the state and takes only its colour: the mark still reads as checked, but
    // mark and text both turn muted and the row fades to 0.65.
    EXPECT_EQ(row->mark(), "[x]");
    EXPECT_EQ(row->mark_color(), color(Theme::TEXT_MUTED));
    EXPECT_EQ(row->text_color(), color(Theme::TEXT_MUTED));
    EXPECT_DOUBLE_EQ(row->row_opacity(), 0.65);
    test::mouse_click(row);
    EXPECT_TRUE(row->active()) << "a disabled row ignores presses";

    row->setEnabled(true);
    // The colours follow the state again once the row is enabled, so nothing of the disabled look
    // is remembered.
    EXPECT_EQ(row->mark_color(), color(Theme::PRIMARY));
    EXPECT_EQ(row->text_color(), color(Theme::TEXT_PRIMARY));
    // Setting the state from code emits the signal just as a press does, which makes this the
    // second change. The click on the disabled row added none. A handler that calls set_active()
    // itself has to allow for that.
    row->set_active(false);
    EXPECT_EQ(row->mark(), "[ ]");
    EXPECT_EQ(changed.count(), 2);
}

TEST(Pressables, PressColoursAndActionOnPress) {
    auto window = test::make_window(400, 200);
    auto* ghost = new GhostButton(QStringLiteral("< Zpět"), window.get());
    ghost->setGeometry(0, 0, 96, 40);
    ghost->show();
    test::SignalLog activated(ghost, &Pressable::activated);
    EXPECT_EQ(ghost->fill_color(), color(Theme::PRIMARY_LIGHT));
    test::mouse_press(ghost);
    // The action runs on the press. The release only brings the colour back, and the count must
    // still be 1 after it.
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(ghost->fill_color(), color(Theme::PRIMARY));
    test::mouse_release(ghost);
    EXPECT_EQ(ghost->fill_color(), color(Theme::PRIMARY_LIGHT));
    EXPECT_EQ(activated.count(), 1);

    PrimaryButton primary(QStringLiteral("OK"));
    // setDown() gives the held look without any mouse event, so this button needs neither a window
    // nor to be shown.
    primary.setDown(true);
    EXPECT_EQ(primary.fill_color(), darken(color(Theme::PRIMARY)));
    EXPECT_EQ(primary.height(), Theme::BUTTON_HEIGHT);

    // The two empty arguments stand for no subtitle and no status, so this row has its title and
    // chevron only.
    auto* row = new ListItemButton(QStringLiteral("Řádek"), {}, {}, "neutral", window.get());
    row->setGeometry(0, 50, 300, 72);
    row->show();
    test::mouse_press(row, QPoint(280, 30));  // on the chevron: still the row's
    // While held, fill and border share one colour, so the outline vanishes into the row; both
    // return on release.
    EXPECT_EQ(row->fill_color(), color(Theme::PRIMARY_LIGHT));
    EXPECT_EQ(row->border_color(), color(Theme::PRIMARY_LIGHT));
    test::mouse_release(row, QPoint(280, 30));
    EXPECT_EQ(row->fill_color(), color(Theme::SURFACE));
    EXPECT_EQ(row->border_color(), color(Theme::BORDER));
}

// The kit's style sheet paints what the buttons, rows and inputs say they are: each button's and
// row's fill as it is and held down, a button's text colour, a row's border, the input's fill and
// its PRIMARY line once it has the focus.
TEST(KitStyle, StockButtonsAndInputsPaintTheKitsColours) {
    auto window = test::make_window(400, 200);
    window->activateWindow();
    struct Case {
        const char* name;
        StyledButton* button;
        QColor text;
    };
    // The letter is the same for the four kinds, so they differ in colours alone. The window is
    // the parent of each button and deletes them at the end of the test.
    const std::vector<Case> cases = {
        {"primary", new PrimaryButton(QStringLiteral("I"), window.get()), Qt::white},
        {"secondary", new SecondaryButton(QStringLiteral("I"), window.get()), color(Theme::TEXT_PRIMARY)},
        {"ghost", new GhostButton(QStringLiteral("I"), window.get()), color(Theme::PRIMARY_DARK)},
        {"danger", new DangerButton(QStringLiteral("I"), window.get()), Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.button->setGeometry(0, 0, 200, Theme::BUTTON_HEIGHT);
        c.button->show();
        for (bool down : {false, true}) {
            c.button->setDown(down);
            // grab() renders the widget into a picture of its own. The coordinates below are the
            // widget's own pixels, which holds at a device pixel ratio of 1.
            const QImage shot = c.button->grab().toImage();
            // x = 20 lies well left of the centred letter, so this pixel is bare fill.
            EXPECT_EQ(shot.pixelColor(20, Theme::BUTTON_HEIGHT / 2).rgb(), c.button->fill_color().rgb()) << down;
            bool text_seen = false;
            // Looks around the centre of the 200 px button for one pixel in the exact text colour.
            // Smoothed edges are blends with the fill and do not count, and the search ends at the
            // first hit.
            for (int x = 80; x < 120 && !text_seen; ++x)
                for (int y = 12; y < 36 && !text_seen; ++y) text_seen = shot.pixelColor(x, y).rgb() == c.text.rgb();
            EXPECT_TRUE(text_seen) << "the text in its colour";
        }
        c.button->hide();
    }

    // The rows' box: the fill inside the 1 px border, as it is and held down.
    for (RoundedPressable* row : std::initializer_list<RoundedPressable*>{
             new ListItemButton(QStringLiteral("Oddíl"), {}, {}, "neutral", window.get()),
             new SettingsCheckRow(QStringLiteral("Kontrolovat"), true, window.get())}) {
        row->setGeometry(0, 0, 300, row->height());
        row->show();
        for (bool down : {false, true}) {
            row->setDown(down);
            const QImage shot = row->grab().toImage();
            // Halfway along the 300 px top edge the rounded corners play no part: row 0 of the
            // picture is the border, row 1 the first line of the fill.
            EXPECT_EQ(shot.pixelColor(150, 1).rgb(), row->fill_color().rgb()) << down;
            EXPECT_EQ(shot.pixelColor(150, 0).rgb(), row->border_color().rgb()) << down;
        }
        row->hide();
    }

    auto* input = new StyledTextInput(QStringLiteral("E-mail"), false, window.get());
    input->setGeometry(0, 0, 300, Theme::INPUT_HEIGHT);
    input->show();
    EXPECT_EQ(input->grab().toImage().pixelColor(150, 4).rgb(), color(Theme::SURFACE_ALT).rgb());
    // The focused look needs the focus to have really arrived, so the events are run and the test
    // stops here if it has not; the pixel check would otherwise fail for the wrong reason.
    input->setFocus();
    test::process_events();
    ASSERT_TRUE(input->hasFocus());
    EXPECT_EQ(input->grab().toImage().pixelColor(150, 0).rgb(), color(Theme::PRIMARY).rgb());
}

TEST(Pressables, KeyboardFocusActivationAndAccessibleNames) {
    auto window = test::make_window(400, 300);
    auto* layout = new QVBoxLayout(window.get());
    auto* danger = new DangerButton(QStringLiteral("Přesto vypnout"));
    auto* item = new ListItemButton(QStringLiteral("Čeněk Dvořák"), QStringLiteral("Sokol"));
    auto* check = new SettingsCheckRow(QStringLiteral("Kontrolovat aktualizace"));
    // The three are created without a parent. Adding them to the window's layout gives them one,
    // and the order of adding is the Tab order walked below.
    layout->addWidget(danger);
    layout->addWidget(item);
    layout->addWidget(check);
    window->activateWindow();
    test::process_events();

    int presses = 0;
    // Only the button and the list row feed this counter; the check row is judged by its own state
    // instead.
    QObject::connect(danger, &Pressable::activated, [&] { ++presses; });
    QObject::connect(item, &Pressable::activated, [&] { ++presses; });
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        danger->setFocus();
        test::key_click(danger, key);
    }
    // Return, Enter and Space press once each, and the button must not stay held down after the
    // last of them.
    EXPECT_EQ(presses, 3);
    EXPECT_FALSE(danger->isDown());
    item->setFocus();
    test::key_click(item, Qt::Key_Space);
    EXPECT_EQ(presses, 4);
    check->setFocus();
    test::key_click(check, Qt::Key_Return);
    EXPECT_TRUE(check->active());

    // Tab walks the pressables in order.
    danger->setFocus();
    test::key_click(danger, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), item);
    test::key_click(item, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), check);

    // The base class pointer is enough here, as Qt finds the interface for the widget's real type.
    // An unnamed control would be read out as a bare role, so none may be empty.
    for (QWidget* w : std::initializer_list<QWidget*>{danger, item, check}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(iface, nullptr);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(danger)->text(QAccessible::Name), "Přesto vypnout");
    // A row's name joins its title and subtitle with a comma.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name), "Čeněk Dvořák, Sokol");
}

TEST(Kit, WrappingLabelHeightFollowsTextAndWidth) {
    WrappingLabel label;
    // 24 px is the least height, even with no text and no wrap width set.
    EXPECT_EQ(label.height(), 24);
    label.set_wrap_width(300);
    label.set_text(QStringLiteral("Jedna řádka"));
    const int one_line = label.height();
    // The height is that of the wrapped text plus 4 px, unless this falls below 24.
    EXPECT_EQ(one_line, std::max(24, label.text_height(300) + 4));
    // Forty spaces are each replaced by "slovo ", giving forty words. The spaces that come in with
    // the replacement are not replaced again.
    label.set_text(QString(40, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("slovo ")));
    const int wide = label.height();
    EXPECT_GT(wide, one_line);
    label.set_wrap_width(150);
    EXPECT_GT(label.height(), wide) << "narrower wraps into more lines";
    // Clearing the text takes the label back to the least height; the height of the earlier text
    // does not stick.
    label.set_text({});
    EXPECT_EQ(label.height(), 24);
}

TEST(Kit, BorderedSurfaceNeverNegative) {
    // The fill lies 1 px inside the border on each side, so a rectangle loses 2 px in both
    // directions: 100 x 50 becomes 98 x 48. Sizes stop at zero, as with a width of 1, which would
    // give -1. The corner still moves by 1 px even when nothing is left to fill.
    EXPECT_EQ(inner_fill_rect(QRectF(0, 0, 0, 0)), QRectF(1, 1, 0, 0));
    EXPECT_EQ(inner_fill_rect(QRectF(0, 0, 1, 5)), QRectF(1, 1, 0, 3));
    EXPECT_EQ(inner_fill_rect(QRectF(10, 10, 100, 50)), QRectF(11, 11, 98, 48));
}

TEST(Kit, HeaderInputAndMasking) {
    int backs = 0;
    auto window = test::make_window(720, 200);
    auto* header = new ScreenHeader(
        QStringLiteral("Účty"), [&] { ++backs; }, window.get());
    header->setGeometry(0, 0, 720, Theme::HEADER_HEIGHT);
    header->show();
    EXPECT_EQ(header->height(), 56);
    EXPECT_EQ(header->back_button()->size(), QSize(96, 40));
    EXPECT_EQ(header->back_button()->text(), "< Zpět");
    // There is no release here: the callback given to the header has to run on the press alone.
    test::mouse_press(header->back_button());
    EXPECT_EQ(backs, 1);
    header->set_title(QStringLiteral("Přihlášení"));
    EXPECT_EQ(header->title(), "Přihlášení");

    StyledTextInput password(QStringLiteral("Heslo"), true);
    EXPECT_TRUE(password.masked());
    EXPECT_EQ(password.height(), Theme::INPUT_HEIGHT);
    EXPECT_EQ(password.placeholderText(), "Heslo");
    // The second constructor argument only sets how the field starts; masking can be taken off
    // later, and the echo mode follows.
    password.set_masked(false);
    EXPECT_EQ(password.echoMode(), QLineEdit::Normal);
}

// The ring as drawn: on every control's own fill at least 3:1, where the ring runs (the top edge,
// inside the control) against the fill just below it.
TEST(Pressables, TheFocusRingStandsOutAgainstEveryFill) {
    auto window = test::make_window(400, 200);
    window->activateWindow();
    struct Case {
        // Named for the failure message, as the loop runs the same checks on each control.
        const char* name;
        Pressable* control;
    };
    const std::vector<Case> cases = {
        {"primary", new PrimaryButton(QStringLiteral("Přihlásit"), window.get())},
        {"secondary", new SecondaryButton(QStringLiteral("Upravit"), window.get())},
        {"ghost", new GhostButton(QStringLiteral("< Zpět"), window.get())},
        {"danger", new DangerButton(QStringLiteral("Smazat"), window.get())},
        {"list row", new ListItemButton(QStringLiteral("Oddíl"), {}, {}, "neutral", window.get())},
        {"check row", new SettingsCheckRow(QStringLiteral("Kontrolovat"), true, window.get())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.control->setGeometry(0, 0, 360, c.control->height());
        c.control->show();
        // The reason matters: the ring is for focus that comes from the keyboard, so focus set
        // with another reason could leave nothing to measure.
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.control->shows_focus_ring());
        const QImage shot = c.control->grab().toImage();
        const int x = shot.width() / 2;
        // One pixel past the inset falls on the drawn line; three pixels further down is taken as
        // the plain fill to compare it with.
        const int ring_y = static_cast<int>(FOCUS_RING_INSET) + 1;
        const QColor ring = shot.pixelColor(x, ring_y);
        const QColor fill = shot.pixelColor(x, ring_y + 3);
        EXPECT_GE(contrast_ratio(ring, fill), 3.0) << ring.name().toStdString() << " on " << fill.name().toStdString();
        c.control->hide();
    }

    // The dashboard list's rows, the light-blue next match and a plain one.
    auto* list = new MatchList(window.get());
    list->setGeometry(0, 0, 360, 200);
    MatchListView view;
    for (bool next : {true, false}) {
        MatchRow row;
        // The index is the size before the row is added, so the highlighted row is match 0 and the
        // plain one match 1.
        row.match_index = view.active.size();
        row.highlighted = next;
        row.title = "Lokomotiva Ústí D - Sokol Husovice A";
        if (next) row.countdown = "za 2 hodiny";
        view.active.push_back(row);
    }
    list->list_model().set_view(view, true);
    list->show();
    list->setFocus(Qt::TabFocusReason);
    for (size_t match : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(match == 0 ? "next match row" : "match row");
        // The list draws its ring on the current item only. The match number is first turned into
        // the item's place in the model, and the check after it makes sure the ring sits there
        // before pixels are read.
        list->setCurrentIndex(list->list_model().index(list->list_model().item_of_match(match)));
        ASSERT_EQ(list->focus_ring_item(), list->currentIndex().row());
        // The item's rectangle is used in the viewport's coordinates, so the viewport is grabbed
        // and not the list around it.
        const QImage shot = list->viewport()->grab().toImage();
        const QRect item = list->match_rect(match);
        const int ring_y = item.top() + static_cast<int>(FOCUS_RING_INSET) + 1;
        const QColor ring = shot.pixelColor(item.center().x(), ring_y);
        const QColor fill = shot.pixelColor(item.center().x(), ring_y + 3);
        EXPECT_GE(contrast_ratio(ring, fill), 3.0) << ring.name().toStdString() << " on " << fill.name().toStdString();
    }
}

// The focus that comes with the window (not by a key) shows nothing: no ring of the kit, and no
// frame of the platform's own style (Windows draws a dotted one), so the first button of a screen
// looks as the others.
TEST(Pressables, AButtonFocusedWithTheWindowPaintsAsUnfocused) {
    auto window = test::make_window(400, 200);
    window->activateWindow();
    auto* other = new SecondaryButton(QStringLiteral("Jiné"), window.get());
    other->setGeometry(0, 100, 200, Theme::BUTTON_HEIGHT);
    other->show();
    test::mouse_click(other);  // the pointer is the last input: no key shows the ring
    for (StyledButton* button :
         std::initializer_list<StyledButton*>{new PrimaryButton(QStringLiteral("Přihlásit"), window.get()),
                                              new SecondaryButton(QStringLiteral("Nast."), window.get()),
                                              new GhostButton(QStringLiteral("< Zpět"), window.get())}) {
        SCOPED_TRACE(button->text().toStdString());
        button->setGeometry(0, 0, 200, Theme::BUTTON_HEIGHT);
        button->show();
        // Taken before the button gets the focus, as the picture to compare with.
        const QImage unfocused = button->grab().toImage();
        button->setFocus(Qt::ActiveWindowFocusReason);
        // Both checks guard the comparison: had the button not taken the focus, the two pictures
        // would be equal without proving anything.
        ASSERT_TRUE(button->hasFocus());
        ASSERT_FALSE(button->shows_focus_ring());
        // The whole pictures are compared, so a single pixel of a focus frame is enough to fail.
        EXPECT_EQ(button->grab().toImage(), unfocused);
        button->hide();
    }
}

// What a screen reader sees: painted labels as static text with their text, a check row as a
// check box with its state whose press toggles it, a dialog as a dialog named by its title.
TEST(Accessibility, PaintedLabelsCheckRowsAndDialogsHaveTheirRolesAndTexts) {
    auto window = test::make_window(400, 300);
    auto* label = new CaptionLabel(QStringLiteral("Interval načítání CSV: 4 s"), Qt::AlignLeft, window.get());
    // Qt keeps the interface and frees it together with the widget, so it is not deleted here. The
    // same pointer is used after set_text() and must give the new text, not the one it was created
    // with.
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->role(), QAccessible::StaticText);
    EXPECT_EQ(text->text(QAccessible::Name), QStringLiteral("Interval načítání CSV: 4 s"));
    label->set_text(QStringLiteral("Interval načítání CSV: 2 s"));
    EXPECT_EQ(text->text(QAccessible::Name), QStringLiteral("Interval načítání CSV: 2 s"));

    auto* check = new SettingsCheckRow(QStringLiteral("Kontrolovat aktualizace při startu"), true, window.get());
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(check);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Kontrolovat aktualizace při startu"));
    EXPECT_TRUE(box->state().checkable);
    EXPECT_TRUE(box->state().checked);
    ASSERT_NE(box->actionInterface(), nullptr);
    // The action has to change the widget itself, not just what the interface reports, so both are
    // read afterwards.
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(check->active());
    EXPECT_FALSE(box->state().checked);

    // A button's press action acts as a press of the mouse does (Qt's own clicks, which the
    // kit's buttons, bound to the press, do not act on).
    auto* button = new PrimaryButton(QStringLiteral("Uložit nastavení"), window.get());
    QAccessibleInterface* push = QAccessible::queryAccessibleInterface(button);
    EXPECT_EQ(push->role(), QAccessible::Button);
    EXPECT_EQ(push->text(QAccessible::Name), QStringLiteral("Uložit nastavení"));
    int presses = 0;
    QObject::connect(button, &Pressable::activated, [&presses] { ++presses; });
    ASSERT_NE(push->actionInterface(), nullptr);
    push->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
    // With the button disabled the same action must do nothing, so the count stays at 1.
    button->setEnabled(false);
    push->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);

    // A row is one item named by what it shows; its labels are not read again as children.
    auto* row =
        new ListItemButton(QStringLiteral("Čeněk Dvořák"), QStringLiteral("Sokol"), {}, "neutral", window.get());
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(row);
    EXPECT_EQ(item->role(), QAccessible::Button);
    EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Čeněk Dvořák, Sokol"));
    EXPECT_EQ(item->childCount(), 0);
    // Told later that it is an item of a list (the picker's options), it is one.
    set_accessible_role(row, QAccessible::ListItem, {}, true);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->childCount(), 0);
    EXPECT_TRUE(item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // The dialog takes its accessible name from the title, the second argument, and not from the
    // message under it.
    auto* dialog =
        show_message(window.get(), QStringLiteral("Odhlášení"), QStringLiteral("Lokální odhlášení dokončeno."));
    QAccessibleInterface* d = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->role(), QAccessible::Dialog);
    EXPECT_EQ(d->text(QAccessible::Name), QStringLiteral("Odhlášení"));
    dialog->close_dialog();
}

// A screen reader's action on a match item opens that match, as Enter does; nothing the user does
// with keys or the mouse leaves a selection behind.
TEST(Accessibility, AMatchItemsActionPressesItsMatch) {
    auto window = test::make_window(400, 300);
    auto* list = new MatchList(window.get());
    list->setGeometry(0, 0, 360, 280);
    MatchListView view;
    for (const char* title : {"Slavia Třebíč A - Jiskra Žďár A", "Sokol Husovice B - Jiskra Žďár A"}) {
        MatchRow row;
        row.match_index = view.active.size();
        row.title = title;
        row.meta = "Krajský přebor";
        view.active.push_back(row);
    }
    list->list_model().set_view(view, true);
    list->show();
    std::vector<size_t> pressed;
    QObject::connect(list, &MatchList::match_pressed, [&pressed](size_t match) { pressed.push_back(match); });

    list->setFocus(Qt::TabFocusReason);
    // Down and Up move the current item only. Moving must neither open a match nor select one.
    test::key_click(list, Qt::Key_Down);
    test::key_click(list, Qt::Key_Up);
    EXPECT_TRUE(pressed.empty());
    EXPECT_FALSE(list->selectionModel()->hasSelection());

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::List);
    // The child is found by the item's place in the list, which is obtained from the model instead
    // of being taken to equal the match number.
    QAccessibleInterface* second = table->child(list->list_model().item_of_match(1));
    ASSERT_NE(second, nullptr);
    // The name joins the title and the meta line with a comma.
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("Sokol Husovice B - Jiskra Žďár A, Krajský přebor"));
    ASSERT_NE(second->actionInterface(), nullptr);
    const QStringList actions = second->actionInterface()->actionNames();
    // front() on an empty list is undefined, so the test stops here if the item offers no action.
    ASSERT_FALSE(actions.isEmpty());
    second->actionInterface()->doAction(actions.front());
    // The braces make a vector with the single element 1: exactly one press, and of the second
    // match.
    EXPECT_EQ(pressed, std::vector<size_t>{1});
    EXPECT_FALSE(list->selectionModel()->hasSelection());
}

}  // namespace
}  // namespace zbl::ui
