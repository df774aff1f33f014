/*
 * Turns a checked manifest into an offer with its texts and opener, and runs the check at start.
 * `UpdateCheckOnStart::run` passes the worker's result to `make_update_offer` and shows what comes
 * back, if anything; the offer's `on_open` later calls the page opener.
 */
#include "app/update_offer.hpp"

#include <utility>

#include "async/run_in_background.hpp"
#include "base/console_log.hpp"
#include "config/config.hpp"

namespace zbl {

std::optional<UpdateOffer> make_update_offer(const std::optional<UpdateInfo>& info, PageOpener open_page) {
    if (!info || !info->available()) return std::nullopt;
    UpdateOffer offer;
    offer.version = info->version;
    offer.title = "Nová verze " + info->version;
    offer.page_url = config().UPDATE_DOWNLOAD_PAGE_URL;
    // With empty notes the message is the default sentence, a blank line, the question and then
    // the address on its own line.
    offer.message = (info->notes.empty() ? std::string("K dispozici je nová verze.") : info->notes) +
                    "\n\nOtevřít stránku ke stažení?\n" + offer.page_url;
    // `info` is copied because the offer is answered after this call has returned.
    offer.on_open = [info = *info, open_page = std::move(open_page)] {
        if (open_page) open_page(info);
    };
    return offer;
}

// Only `BrowserUnavailable` is handled here, so each caller reports other failures its own way.
void open_download_page(UiPort& ui, const UpdateInfo& info) {
    try {
        open_update_page(&info);
    } catch (const BrowserUnavailable& e) {
        MessageBox box;
        box.title = "Aktualizace";
        box.message = e.what();
        ui.show_message(std::move(box));
    }
}

UpdateCheckOnStart::UpdateCheckOnStart(AppContext& context, UiPort& ui, PageOpener open_page)
    : context_(context), ui_(ui), open_page_(std::move(open_page)) {
    if (!open_page_)
        open_page_ = [this](const UpdateInfo& info) {
            try {
                open_download_page(ui_, info);
            } catch (const std::exception& e) {
                zbl_log_exc("open_update_page selhalo", &e);
            }
        };
}

bool UpdateCheckOnStart::run() {
    SettingsStore& settings = context_.settings_store();
    if (!settings.check_updates_on_start()) return false;
    // Read here on the UI thread and copied, so the worker does not touch the store.
    const std::string url = settings.update_url();
    check_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(), [url] { return check_for_update(url); },
        [this](const UpdateInfo& info) {
            if (auto offer = make_update_offer(info, open_page_)) ui_.show_update_offer(std::move(*offer));
        },
        // Silent: the worker's console line is the only trace.
        [](const std::exception_ptr&) {}));
    return true;
}

}  // namespace zbl
