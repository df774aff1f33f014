#pragma once
// A window that records what the application core asks of it, keeps the dialogs' callbacks so a
// test can press their buttons, and runs the UI thread's side through the hand clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_port.hpp"
#include "storage/error_log.hpp"
#include "support/manual_clock.hpp"
#include "support/test_support.hpp"

namespace zbl::test {

class RecordingUi : public UiPort {
public:
    struct ShownError {
        ErrorBox box;
        std::function<void()> on_ok;
        bool logged_before = false;  // the error log held the title when the box opened
    };

    void show_message(MessageBox box) override {
        events.push_back("message " + box.title);
        messages.push_back(std::move(box));
    }
    void show_picker(PickerRequest request) override {
        events.push_back("picker " + request.title);
        pickers.push_back(std::move(request));
    }
    void set_status(Screen screen, std::string text) override {
        events.push_back("status " + std::string(screen_name(screen)) + ": " + text);
        statuses.emplace_back(screen, std::move(text));
    }
    void go_to(Screen screen) override {
        events.push_back("go " + std::string(screen_name(screen)));
        screens.push_back(screen);
    }
    void refresh(Screen screen) override { events.push_back("refresh " + std::string(screen_name(screen))); }
    void show_update_offer(UpdateOffer offer) override {
        events.push_back("offer " + offer.title);
        offers.push_back(std::move(offer));
    }

    // Presses the only open button of the newest dialog of each kind.
    void press_message_ok() {
        ASSERT_FALSE(messages.empty());
        auto on_ok = messages.back().on_ok;
        if (on_ok) on_ok();
    }
    void press_error_ok() {
        ASSERT_FALSE(errors.empty());
        auto on_ok = errors.back().on_ok;
        if (on_ok) on_ok();
    }
    void close_picker(PickerChoice choice) {
        ASSERT_FALSE(pickers.empty());
        auto on_close = pickers.back().on_close;
        ASSERT_TRUE(on_close);
        on_close(choice);
    }

    std::vector<std::string> events;
    std::vector<MessageBox> messages;
    std::vector<ShownError> errors;
    std::vector<PickerRequest> pickers;
    std::vector<std::pair<Screen, std::string>> statuses;
    std::vector<Screen> screens;
    std::vector<UpdateOffer> offers;

protected:
    void open_error_box(ErrorBox box, std::function<void()> on_ok) override {
        events.push_back("error " + box.title);
        std::error_code ec;
        // The title's line of the entry, which ends in CR LF on Windows.
        const std::string log = std::filesystem::exists(error_log_path(), ec) ? read_file(error_log_path()) : "";
        const std::string line = "  " + box.title;
        const bool logged = log.find(line + "\n") != std::string::npos || log.find(line + "\r\n") != std::string::npos;
        errors.push_back({std::move(box), std::move(on_ok), logged});
    }
};

// Runs what the workers posted until `done` holds (a generous bound fails the test instead of
// hanging).
inline bool pump_until(ManualClock& clock, const std::function<bool()>& done) {
    while (true) {
        clock.run_posted();
        if (done()) return true;
        if (!clock.wait_posted()) return false;
    }
}

}  // namespace zbl::test
