#pragma once
// What a screen reader sees of the kit's self-painting widgets: labels as static text with their
// text, the check rows as check boxes with their state (and a press that toggles), the dialogs
// as dialogs named by their title. Buttons keep Qt's own push-button interface.

namespace zbl::ui {

// Installs the kit's interfaces once; any later call does nothing.
void install_kit_accessibility();

}  // namespace zbl::ui
