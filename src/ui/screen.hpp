#pragma once
// A screen of the window: one page of the screen manager, found by its name. The manager calls
// `on_enter` each time the screen becomes current and `on_leave` when another replaces it.
// UI thread only.

#include <QString>
#include <QWidget>

#include "app/ui_port.hpp"

namespace zbl::ui {

class ScreenBase : public QWidget {
    Q_OBJECT
public:
    explicit ScreenBase(QString name, QWidget* parent = nullptr) : QWidget(parent), name_(std::move(name)) {}
    // One of the core's screens, by its name there.
    explicit ScreenBase(Screen screen, QWidget* parent = nullptr)
        : ScreenBase(QString::fromLatin1(zbl::screen_name(screen).data(),
                                         static_cast<qsizetype>(zbl::screen_name(screen).size())),
                     parent) {}

    const QString& screen_name() const { return name_; }

    virtual void on_enter() {}
    virtual void on_leave() {}
    // The screen's status line; screens without one ignore it.
    virtual void set_status(const QString& /*text*/) {}
    // Rebuilds the content from the stores.
    virtual void refresh() {}

    // The control the keyboard starts on when the screen is shown; null: none.
    virtual QWidget* initial_focus() const { return nullptr; }
    // Gives initial_focus() the focus, unless a dialog is open over the window or (when `only_if_lost`)
    // the focus already sits on a shown control of this screen. For content that arrives later.
    void take_focus(bool only_if_lost = true);

private:
    QString name_;
};

}  // namespace zbl::ui
