#pragma once
// What a screen reader sees of the kit's self-painting widgets: labels as static text with their
// text, buttons and rows as push buttons whose press action acts as a press of the mouse does,
// the check rows as check boxes with their state (and a press that toggles), the dialogs as
// dialogs named by their title. Plain containers can be told what they are (a list, its items,
// an image) where the picture alone says it.

#include <QAccessible>
#include <QString>

class QWidget;

namespace zbl::ui {

// Installs the kit's interfaces once; any later call does nothing.
void install_kit_accessibility();

// Tells a screen reader what `widget` is. A non-empty `name` becomes its name; `leaf` hides its
// children (a row whose name already says what its labels show). Call it before the widget is
// shown: an interface once made keeps its role.
void set_accessible_role(QWidget* widget, QAccessible::Role role, const QString& name = {}, bool leaf = false);

}  // namespace zbl::ui
