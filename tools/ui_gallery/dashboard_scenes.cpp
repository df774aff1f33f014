// The dashboard with two accounts' matches: the next match highlighted with its countdown, logos
// and initials; the keyboard's focus ring on the next match and on a plain row; and, scrolled
// down, the finished section.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "presentation/match_start.hpp"
#include "qt_support/image_bytes.hpp"
#include "scene_core.hpp"
#include "scene_registry.hpp"
#include "stub_api/stub_server.hpp"
#include "ui/containers.hpp"
#include "ui/labels.hpp"
#include "ui/logo_support.hpp"
#include "ui/qt_ui_clock.hpp"
#include "ui/screens/match_list.hpp"
#include "ui/screens/match_list_model.hpp"
#include "ui/screens/menu_screen.hpp"
#include "ui/theme.hpp"

namespace zbl::gallery {

using namespace zbl::ui;

namespace {

// A club emblem as a club's web site would serve it: a shield in the club's colour with a letter.
std::string emblem(const QColor& fill, const QString& letter, const char* format) {
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shield;
    shield.moveTo(16, 12);
    shield.lineTo(112, 12);
    shield.lineTo(112, 64);
    shield.quadTo(112, 104, 64, 120);
    shield.quadTo(16, 104, 16, 64);
    shield.closeSubpath();
    painter.fillPath(shield, fill);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawPath(shield);
    QFont f = ui::font(64, true);
    painter.setFont(f);
    painter.drawText(QRect(16, 14, 96, 96), Qt::AlignCenter, letter);
    painter.end();
    return encoded_bytes(image, format);
}

// Logos for five clubs, one of them a WEBP; the other three show their initials.
void club_logos(Json& data, stub::StubServer& logos) {
    const std::map<long long, std::pair<QColor, QString>> emblems = {{41, {QColor("#B91C1C"), QStringLiteral("S")}},
                                                                     {42, {QColor("#15803D"), QStringLiteral("T")}},
                                                                     {43, {QColor("#1D4ED8"), QStringLiteral("Ž")}},
                                                                     {44, {QColor("#7C3AED"), QStringLiteral("H")}},
                                                                     {45, {QColor("#CA8A04"), QStringLiteral("V")}}};
    for (auto& club : data["clubs"]) {
        auto it = emblems.find(club["id"].get<long long>());
        if (it == emblems.end()) continue;
        const bool webp = it->first == 44;
        const std::string path = "/loga/" + std::to_string(it->first) + (webp ? ".webp" : ".png");
        logos.set_static_file(path, emblem(it->second.first, it->second.second, webp ? "WEBP" : "PNG"));
        club["logo"] = logos.root_url(path);
    }
}

// Keeps the logo cache plugged into Qt for the scene's life.
class LogoScene : public QObject {
public:
    LogoScene(QWidget& window, UiClock& clock, const QString& folder)
        : QObject(&window), cache(options(folder)), support(clock, cache) {}
    static LogoCacheOptions options(const QString& folder) {
        LogoCacheOptions o;
        o.folder = std::filesystem::path(folder.toStdString()) / "logo_cache";
        return o;
    }
    // A cache of the scene's own: a cache that was shut down answers nothing any more.
    LogoCache cache;
    LogoSupport support;
};

MenuScreen* dashboard(QWidget& window) {
    auto* core = new SceneCore(window, club_logos);
    auto* clock = new QtUiClock();
    auto* logos = new LogoScene(window, *clock, core->folder().path());
    QObject::connect(logos, &QObject::destroyed, [clock] { delete clock; });
    AccountStore& accounts = core->context().account_store();
    const std::string jan =
        accounts.add("spravce@sokol-husovice.cz", "Husovice-2026", std::string("Jan Novák"))["id"].get<std::string>();
    accounts.add("predseda@kuzelky-vysocina.cz", "Vysocina-2026", std::string("Petra Dvořáková"));
    accounts.set_active(jan);
    core->context().browse_service().login("spravce@sokol-husovice.cz", "Husovice-2026");
    core->context().browse_service().switch_role(12, false, false);
    auto* screen = new MenuScreen(core->core().dashboard_flow());
    core->add_screen(Screen::menu, screen);
    window.show();
    screen->on_enter();
    SceneCore::wait_until([&] { return !screen->flow().matches_loading(); });
    // A moment a little before the next match, so its countdown reads in hours and minutes.
    const auto& matches = screen->flow().matches();
    if (auto next = find_next_upcoming_match(matches, core->context().wall_clock().now()))
        if (auto start = parse_match_start(matches[*next])) core->set_now(*start - (2 * 3600 + 35 * 60));
    // The logos arrive in the background; draw again once they are cached.
    const auto urls = screen->flow().logo_urls();
    SceneCore::wait_until([&] {
        for (const auto& url : urls)
            if (!logos->support.cache().cached_logo_path(url)) return false;
        return true;
    });
    screen->redraw();
    screen->on_leave();
    return screen;
}

}  // namespace

void add_dashboard_scenes(SceneRegistry& registry) {
    registry.add(QStringLiteral("screen_dashboard"), [](QWidget& window) { dashboard(window); });
    // The keyboard's focus ring on the highlighted next match, then on a plain row below it.
    for (int step : {0, 1})
        registry.add(
            step == 0 ? QStringLiteral("screen_dashboard_focus_next") : QStringLiteral("screen_dashboard_focus_row"),
            [step](QWidget& window) {
                MenuScreen* screen = dashboard(window);
                MatchList* list = screen->match_list();
                window.activateWindow();
                list->setFocus(Qt::TabFocusReason);
                const MatchListModel& model = list->list_model();
                for (int i = 0; i < model.rowCount(); ++i)
                    if (const MatchRow* row = model.match_row(i); row && row->highlighted)
                        list->setCurrentIndex(model.index(i + step));
            });
    registry.add(QStringLiteral("screen_dashboard_finished"), [](QWidget& window) {
        MenuScreen* screen = dashboard(window);
        SceneCore::wait_until([] { return false; }, 0.2);
        MatchList* list = screen->match_list();
        const MatchListModel& model = list->list_model();
        for (int i = 0; i < model.rowCount(); ++i)
            if (model.kind(i) == MatchListModel::Kind::caption) {
                const int top = list->visualRect(model.index(i)).top() + list->verticalScrollBar()->value();
                list->verticalScrollBar()->setValue(top - 3 * (MatchRowDelegate::HEIGHT + MatchRowDelegate::GAP));
            }
    });
}

}  // namespace zbl::gallery
