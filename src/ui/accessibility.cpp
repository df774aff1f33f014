#include "ui/accessibility.hpp"

#include <QAccessibleWidget>

#include "ui/labels.hpp"
#include "ui/overlay.hpp"
#include "ui/rows.hpp"

namespace zbl::ui {

namespace {

class KitAccessible : public QAccessibleWidget {
public:
    KitAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            if (auto* label = qobject_cast<const Label*>(widget())) return label->text();
            if (qobject_cast<const DialogOverlay*>(widget()))
                if (auto* title = widget()->findChild<TitleLabel*>()) return title->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const SettingsCheckRow* row = check_row()) {
            s.checkable = true;
            s.checked = row->active();
        }
        return s;
    }

    QStringList actionNames() const override {
        if (check_row()) return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
        return QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        SettingsCheckRow* row = check_row();
        if (row && (name == toggleAction() || name == pressAction())) {
            if (row->isEnabled()) row->trigger();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    SettingsCheckRow* check_row() const { return qobject_cast<SettingsCheckRow*>(widget()); }
};

QAccessibleInterface* kit_interface(const QString& /*class_name*/, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (qobject_cast<Label*>(widget)) return new KitAccessible(widget, QAccessible::StaticText);
    if (qobject_cast<SettingsCheckRow*>(widget)) return new KitAccessible(widget, QAccessible::CheckBox);
    if (qobject_cast<DialogOverlay*>(widget)) return new KitAccessible(widget, QAccessible::Dialog);
    return nullptr;
}

}  // namespace

void install_kit_accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(kit_interface);
        return true;
    }();
    (void)installed;
}

}  // namespace zbl::ui
