#include "ui/qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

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
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<ui::GuardedApplication>(argc_, argv_);
        // Outside a shell (which shows the error box) a failure at the UI edge fails the test.
        ui::set_edge_failure_handler([](std::string_view where, const std::exception_ptr&) {
            ADD_FAILURE() << "failure at the UI edge: " << where;
        });
    }
    void TearDown() override {
        process_events();
        ui::set_edge_failure_handler({});
        app_.reset();
    }

private:
    int argc_ = 1;
    char name_[8] = "zbl-ui";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<ui::GuardedApplication> app_;
};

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

void process_events() {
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
    ASSERT_NE(target, nullptr);
    test::mouse_click(target, target->mapFrom(window, at));
}

}  // namespace zbl::test
