#pragma once
// The UI suites run real widgets on Qt's offscreen platform; one QApplication for the whole run.

#include <QPoint>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "ui/user_input.hpp"

namespace zbl {
class PasswordProtection;
}
namespace zbl::ui {
class StyledButton;
}

namespace zbl::test {

// A plain window of the program's size, shown, for dialogs to sit in.
std::unique_ptr<QWidget> make_window(int width = 720, int height = 780);

// The stores' password protection of a test in `dir`: a key file there on Linux (no keyring),
// DPAPI on Windows.
std::shared_ptr<const PasswordProtection> test_password_protection(const std::filesystem::path& dir);

// Protection that seals as another user of this machine would: what it sealed, the stores'
// protection of `test_password_protection` cannot open.
std::shared_ptr<const PasswordProtection> foreign_password_protection(const std::filesystem::path& dir);

// Runs pending events (deferred deletes included).
void process_events();

// The button of `dialog` with that text; a test failure (and null) when there is none.
ui::StyledButton* button(QWidget* dialog, const QString& text);
// Presses and releases at the widget's centre, as a finger would.
void tap(QWidget* w);
// Clicks whatever child of `window` is at `at` (window coordinates).
void tap_window(QWidget* window, QPoint at);

}  // namespace zbl::test
