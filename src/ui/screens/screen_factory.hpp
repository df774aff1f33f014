#pragma once
// The window's screens, made in the order the manager adds them: accounts (shown first), login,
// menu (the dashboard, with the live mode's page), settings. Each gets its flow from the core and
// nothing else.

#include <memory>
#include <vector>

#include "ui/screen.hpp"

namespace zbl {
class AppCore;
}

namespace zbl::ui {

std::vector<std::unique_ptr<ScreenBase>> create_screens(AppCore& core);

}  // namespace zbl::ui
