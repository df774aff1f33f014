#pragma once
// The window's screens by name: one page each, the first added is current. Making another screen
// current runs the old one's leave hook, then the new one's enter hook. UI thread only.

#include <QStackedWidget>
#include <QString>

namespace zbl::ui {

class ScreenBase;

class ScreenManager : public QStackedWidget {
    Q_OBJECT
public:
    explicit ScreenManager(QWidget* parent = nullptr);

    // Takes ownership. The first screen becomes current at once and its enter hook runs. A name
    // already taken replaces nothing: the call throws std::invalid_argument.
    void add_screen(ScreenBase* screen);
    // Makes the named screen current: the old screen's leave hook, then the new one's enter hook;
    // nothing when it already is current. False for an unknown name.
    bool go_to(const QString& name);

    // Gives the current screen's first control the focus (see ScreenBase::take_focus).
    void focus_current();

    ScreenBase* screen(const QString& name) const;
    ScreenBase* current_screen() const;
    QString current_name() const;
    QStringList names() const;

signals:
    void screen_changed(const QString& name);
};

}  // namespace zbl::ui
