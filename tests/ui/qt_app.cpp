/*
 * Holds the shared support of the UI suites: one Qt application for the run, test windows,
 * password protections and input helpers. The application is created when gtest sets up its global
 * environments and destroyed after the last test, so widgets can exist only between those two
 * points. While it lives, a failure reported at the UI edge becomes a test failure.
 */
#include "ui/qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#ifdef _WIN32
#include <windows.h>
// dpapi.h needs the types of windows.h first.
#include <dpapi.h>
#endif

#include "platform/password_protection.hpp"
#ifndef _WIN32
#include "platform/user_key_protection.hpp"
#endif
#include "ui/buttons.hpp"
#include "ui/guarded_edge.hpp"
#include "ui/user_input.hpp"

namespace zbl::test {

namespace {
class QtEnvironment : public testing::Environment {
public:
    // The platform must be chosen before the application is constructed, because Qt reads it
    // there; a value already set from outside wins.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<ui::GuardedApplication>(argc_, argv_);
        // Outside a shell (which shows the error box) a failure at the UI edge fails the test.
        ui::set_edge_failure_handler([](std::string_view where, const std::exception_ptr&) {
            ADD_FAILURE() << "failure at the UI edge: " << where;
        });
    }
    void TearDown() override {
        // Events still pending run while the failure handler is installed, so an error in them
        // still counts against the run.
        process_events();
        ui::set_edge_failure_handler({});
        app_.reset();
    }

private:
    // QApplication keeps references to argc and argv, so both are members declared before app_ and
    // outlive it.
    int argc_ = 1;
    char name_[8] = "zbl-ui";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<ui::GuardedApplication> app_;
};

// gtest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const qt_environment = testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

std::unique_ptr<QWidget> make_window(int width, int height) {
    auto window = std::make_unique<QWidget>();
    window->resize(width, height);
    window->show();
    process_events();
    return window;
}

std::shared_ptr<const PasswordProtection> test_password_protection(const std::filesystem::path& dir) {
#ifdef _WIN32
    return user_password_protection(dir);
#else
    return key_file_protection(dir / "password.key");
#endif
}

#ifdef _WIN32
namespace {
// DPAPI of another user cannot be had in a test; a blob sealed with entropy that the program
// never passes is as unopenable to it.
class ForeignDpapi : public PasswordProtection {
public:
    std::optional<std::string> protect(std::string_view plain) const override {
        DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
        // sizeof takes in the closing NUL, so the entropy is 13 bytes.
        char salt[] = "another user";
        DATA_BLOB entropy{sizeof salt, reinterpret_cast<BYTE*>(salt)};
        DATA_BLOB out{0, nullptr};
        if (!CryptProtectData(&in, L"foreign", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        // The sealed bytes are copied out before LocalFree releases the buffer that DPAPI
        // allocated.
        std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        return sealed;
    }
    std::optional<std::string> unprotect(std::string_view) const override { return std::nullopt; }
};
}  // namespace
#endif

std::shared_ptr<const PasswordProtection> foreign_password_protection(const std::filesystem::path& dir) {
#ifdef _WIN32
    (void)dir;
    return std::make_shared<ForeignDpapi>();
#else
    // Off Windows only the key file's folder makes this protection foreign, so `dir` must differ
    // from the one given to test_password_protection.
    return key_file_protection(dir / "password.key");
#endif
}

void process_events() {
    // A plain processEvents can leave deferred deletes queued, so they are sent explicitly: first
    // those already waiting, then those that the events in between added.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ui::StyledButton* button(QWidget* dialog, const QString& text) {
    for (auto* b : dialog->findChildren<ui::StyledButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

void tap(QWidget* w) {
    test::mouse_press(w);
    test::mouse_release(w);
}

void tap_window(QWidget* window, QPoint at) {
    QWidget* target = window->childAt(at);
    // The assertion leaves only this helper; the calling test runs on, with the failure recorded.
    ASSERT_NE(target, nullptr);
    test::mouse_click(target, target->mapFrom(window, at));
}

}  // namespace zbl::test
