#pragma once
// The update offer: whether a checked manifest is worth offering, the offer's texts, and the check
// at start (silent on every failure).
//
// Thread rules: `make_update_offer` anywhere (pure); `UpdateCheckOnStart::run` on the UI thread;
// the manifest is read on a worker; the offer is shown on the UI thread.

#include <functional>
#include <optional>

#include "app/app_context.hpp"
#include "app/ui_port.hpp"
#include "async/lifetime.hpp"
#include "async/task_stops.hpp"
#include "services/update_check.hpp"

namespace zbl {

// Opens the download page in the default browser; when none can be started, a box ("Aktualizace")
// says so with the address. Other failures are thrown on.
void open_download_page(UiPort& ui, const UpdateInfo& info);

// Opens the download page; the default is `open_download_page`.
using PageOpener = std::function<void(const UpdateInfo&)>;

// Nothing unless `info` offers a newer version; else the offer, whose `on_open` calls `open_page`.
std::optional<UpdateOffer> make_update_offer(const std::optional<UpdateInfo>& info, PageOpener open_page);

class UpdateCheckOnStart {
public:
    // An empty opener means the default browser; failures to open are logged on the console.
    UpdateCheckOnStart(AppContext& context, UiPort& ui, PageOpener open_page = {});
    UpdateCheckOnStart(const UpdateCheckOnStart&) = delete;
    UpdateCheckOnStart& operator=(const UpdateCheckOnStart&) = delete;

    // Returns false when the setting `check_updates_on_start` is off: no request is made.
    bool run();

private:
    AppContext& context_;
    UiPort& ui_;
    PageOpener open_page_;
    TaskSlot check_;  // a newer run stops the older check
    LifetimeGuard guard_;
};

}  // namespace zbl
