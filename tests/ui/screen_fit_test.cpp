// The whole window under a real window manager on an X server of a given size (run by
// with-window-manager): with the frame the manager adds, every screen's buttons outside the
// scrolling part lie wholly inside the screen's free area. With ZBL_SCREEN_FIT_SHOTS set to a
// folder, a picture of the screen is saved there for each page.
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>

#include "shell_fixture.hpp"
#include "ui/buttons.hpp"
#include "ui/screens/live_view.hpp"
#include "ui/screens/match_list.hpp"
#include "ui/screens/match_list_model.hpp"
#include "ui/screens/menu_screen.hpp"
#include "ui/upload_preview_window.hpp"
#include "ui/user_input.hpp"

namespace zbl::test {
namespace {

constexpr long long JANS_MATCH = 1003;

class ScreenFit : public ShellTest {
protected:
    ui::MenuScreen* menu() { return qobject_cast<ui::MenuScreen*>(screen("menu")); }
    QRect available() { return window().screen()->availableGeometry(); }

    // Every shown button of the current page that is not inside a scrolling list.
    QList<ui::StyledButton*> fixed_buttons() {
        QList<ui::StyledButton*> out;
        for (auto* b : window().findChildren<ui::StyledButton*>()) {
            if (!b->isVisible()) continue;
            bool scrolled = false;
            for (QWidget* p = b->parentWidget(); p; p = p->parentWidget())
                if (qobject_cast<QScrollArea*>(p)) scrolled = true;
            if (!scrolled) out << b;
        }
        return out;
    }

    void expect_fits(const QString& page) {
        SCOPED_TRACE(page.toStdString());
        const QRect area = available();
        // The manager's frame is there, and the window was fitted with it.
        ASSERT_TRUE(pump_until([&] { return window().frameGeometry() != window().geometry(); }, 5000))
            << "no window manager frame";
        EXPECT_TRUE(pump_until([&] { return area.contains(window().frameGeometry()); }, 5000))
            << "frame " << window().frameGeometry().width() << "x" << window().frameGeometry().height() << "+"
            << window().frameGeometry().x() << "+" << window().frameGeometry().y();
        process_events();
        const QList<ui::StyledButton*> buttons = fixed_buttons();
        EXPECT_FALSE(buttons.isEmpty());
        for (ui::StyledButton* b : buttons) {
            const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
            EXPECT_TRUE(area.contains(at) && window().geometry().contains(at))
                << '"' << b->text().toStdString() << "\" at " << at.y() << ".." << at.bottom() << " of "
                << area.bottom();
        }
        save_shot(page);
    }

    void save_shot(const QString& page) {
        const QString folder = qEnvironmentVariable("ZBL_SCREEN_FIT_SHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        // The manager's frame is drawn by another process: a moment for it before the shot.
        QElapsedTimer moment;
        moment.start();
        pump_until([&] { return moment.elapsed() >= 200; });
        const QSize size = window().screen()->size() * window().devicePixelRatioF();
        const QString name = QStringLiteral("%1/%2x%3@%4-%5.png")
                                 .arg(folder)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(window().devicePixelRatioF())
                                 .arg(page);
        window().screen()->grabWindow(0).save(name);
    }
};

TEST_F(ScreenFit, EveryScreenKeepsItsButtonsOnTheScreen) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run by with-window-manager";
    accounts().set_active(add_account(JAN, JAN_PASSWORD));
    make_shell().start();
    const auto listed = [&] { return menu()->match_list()->list_model().rowCount() > 0; };
    ASSERT_TRUE(pump_until([&] { return current_screen() == "menu" && settle() && listed(); }));
    expect_fits(QStringLiteral("dashboard"));

    for (const char* name : {"accounts", "login", "settings"}) {
        window().screens()->go_to(QString::fromLatin1(name));
        ASSERT_TRUE(settle());
        expect_fits(QString::fromLatin1(name));
    }

    window().screens()->go_to(QStringLiteral("menu"));
    ASSERT_TRUE(pump_until([&] { return settle() && listed(); }));
    std::optional<size_t> index;
    for (size_t i = 0; i < menu()->flow().matches().size(); ++i)
        if (menu()->flow().matches()[i].id == JANS_MATCH) index = i;
    ASSERT_TRUE(index);
    ui::MatchList* list = menu()->match_list();
    list->scrollTo(list->list_model().index(list->list_model().item_of_match(*index)));
    test::mouse_click(list->viewport(), list->match_rect(*index).center());
    ASSERT_TRUE(pump_until([&] { return menu()->showing_live() && settle(); }));
    auto* live = qobject_cast<ui::LiveView*>(menu()->live_view());
    ASSERT_NE(live, nullptr);
    expect_fits(QStringLiteral("live-preview"));
    if (auto* close = live->preview_window().close_button()) tap(close);
    process_events();
    expect_fits(QStringLiteral("live"));
}

}  // namespace
}  // namespace zbl::test
