// The window's own dialogs over the real screens: the quit confirmation, the update offer and the
// club picker of the role step, each opened the way the running program opens it.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>
#include <memory>

#include "app/app_context.hpp"
#include "app/app_core.hpp"
#include "app/update_offer.hpp"
#include "platform/password_protection.hpp"
#include "scene_registry.hpp"
#include "ui/app_window.hpp"
#include "ui/qt_ui_clock.hpp"
#include "ui/qt_ui_port.hpp"
#include "ui/screen_manager.hpp"
#include "ui/screens/screen_factory.hpp"

namespace zbl::gallery {

namespace {

// The program's window inside the scene's window, with its screens over sample stores under the
// gallery's own HOME. Lives until the scene window goes.
class SceneShell : public QObject {
public:
    explicit SceneShell(QWidget& host) : QObject(&host), context_(clock_, runner_, options()) {
        auto& store = context_.account_store();
        store.add("spravce@sokol-husovice.cz", "Husovice-2026", std::string("Jan Novák"));
        store.add("predseda@kuzelky-vysocina.cz", "Vysocina-2026", std::string("Petra Dvořáková"));
        window_ = new ui::AppWindow(&host);
        window_->setWindowFlags(Qt::Widget);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(window_);
        port_ = std::make_unique<ui::QtUiPort>(*window_);
        core_ = std::make_unique<AppCore>(context_, *port_);
        for (auto& screen : ui::create_screens(*core_)) window_->screens()->add_screen(screen.release());
    }

    ~SceneShell() override { delete window_; }  // the screens go while the core is still there

    ui::AppWindow& window() { return *window_; }
    ui::QtUiPort& port() { return *port_; }
    AppContext& context() { return context_; }
    AppCore& core() { return *core_; }

private:
    static AppContextOptions options() {
        static int n = 0;
        const std::filesystem::path dir =
            std::filesystem::path(QDir::homePath().toStdString()) / ("scene-" + std::to_string(++n));
        AppContextOptions o;
        o.base_url = "http://127.0.0.1:9/api/v1";  // nothing is asked of the service
        o.accounts_file = dir / "accounts.json";
        o.settings_file = dir / "settings.json";
        o.protection = scene_protection(dir);
        return o;
    }

    ui::QtUiClock clock_;
    ThreadRunner runner_;
    AppContext context_;
    ui::AppWindow* window_ = nullptr;
    std::unique_ptr<ui::QtUiPort> port_;
    std::unique_ptr<AppCore> core_;
};

// Petra's profile as /auth/me gives it: two clubs, the first active.
Json two_club_profile() {
    return Json::parse(R"({
      "id": 2, "email": "predseda@kuzelky-vysocina.cz", "name": "Petra Dvořáková", "canSwitchRole": true,
      "activeRole": {"id": 21, "value": "CLUB_MANAGER", "label": "KK Slavia Třebíč", "sublabel": "A",
                     "extra": {"club": 42}},
      "roles": [
        {"id": 21, "value": "CLUB_MANAGER", "label": "KK Slavia Třebíč", "sublabel": "A", "extra": {"club": 42}},
        {"id": 22, "value": "CLUB_MANAGER", "label": "TJ Spartak Pelhřimov", "sublabel": "B", "extra": {"club": 43}}
      ]})");
}

}  // namespace

void add_shell_scenes(SceneRegistry& registry) {
    registry.add(QStringLiteral("shell_quit_confirm"), [](QWidget& w) {
        auto* shell = new SceneShell(w);
        QCloseEvent close;
        QCoreApplication::sendEvent(&shell->window(), &close);
    });
    registry.add(QStringLiteral("shell_update_offer"), [](QWidget& w) {
        auto* shell = new SceneShell(w);
        UpdateInfo info;
        info.version = "0.3.0";
        info.notes = "Nová verze: rychlejší načítání zápasů a opravy živého přenosu výsledků.";
        if (auto offer = make_update_offer(info, [](const UpdateInfo&) {})) shell->port().show_update_offer(*offer);
    });
    registry.add(QStringLiteral("shell_club_picker"), [](QWidget& w) {
        auto* shell = new SceneShell(w);
        shell->context().session().set_user(two_club_profile());
        shell->core().role_step().run([](const std::optional<Json>&) {});
    });
}

}  // namespace zbl::gallery
