#include "ui/screens/screen_factory.hpp"

#include "ui/screens/accounts_screen.hpp"
#include "ui/screens/live_view.hpp"
#include "ui/screens/login_screen.hpp"
#include "ui/screens/menu_screen.hpp"
#include "ui/screens/settings_screen.hpp"

namespace zbl::ui {

std::vector<std::unique_ptr<ScreenBase>> create_screens(const ScreenDeps& deps) {
    std::vector<std::unique_ptr<ScreenBase>> screens;
    screens.push_back(std::make_unique<AccountsScreen>(deps));
    screens.push_back(std::make_unique<LoginScreen>(deps));
    auto menu = std::make_unique<MenuScreen>(deps);
    menu->set_live_view(new LiveView(deps));
    screens.push_back(std::move(menu));
    screens.push_back(std::make_unique<SettingsScreen>(deps));
    return screens;
}

}  // namespace zbl::ui
