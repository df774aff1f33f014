/*
 * Shows a list of options in a dialog, optionally narrowed by a search field, and reports the
 * value of the one pressed. The constructor builds the fixed frame once; `rebuild` then replaces
 * the rows, first with the full list and again on each change of the search text. `rows_` and
 * `active_row_` describe the current rows, and arrow keys, Return and the initial focus depend on
 * them. Choosing and cancelling both close the dialog before running their callback.
 */
#include <QBoxLayout>
#include <QKeyEvent>

#include "base/text.hpp"
#include "services/text_case.hpp"
#include "ui/accessibility.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/dialogs.hpp"
#include "ui/labels.hpp"
#include "ui/rows.hpp"
#include "ui/text_input.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

namespace {

// Used on the search text alone; labels are lowercased but not trimmed, so blanks around a query
// cannot spoil a match.
std::string fold(const QString& text) { return unicode_lower(trim(text.toStdString())); }
}  // namespace

PickerDialog::PickerDialog(QWidget* host, const QString& title, std::vector<PickerOption> options,
                           std::function<void(const QVariant&)> on_select, const QString& empty_text, bool searchable,
                           DialogCallback on_cancel)
    : DialogOverlay(host, WIDTH, searchable ? HEIGHT_SEARCHABLE : HEIGHT_PLAIN, true),
      options_(std::move(options)),
      on_select_(std::move(on_select)),
      empty_text_(empty_text) {
    // Index i here belongs to `options_[i]`, a pairing `rebuild` relies on. Lowercasing once up
    // front spares doing it for the whole list on every keystroke.
    for (const PickerOption& option : options_) folded_labels_.push_back(unicode_lower(option.label.toStdString()));
    card()->set_padding(Theme::SPACE_LG);
    card()->set_spacing(Theme::SPACE_SM);

    auto* heading = new TitleLabel(title);
    heading->set_font_size(Theme::FONT_SUBTITLE);
    heading->set_elide(true);
    heading->setFixedHeight(Theme::DIALOG_TITLE_HEIGHT);
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    card()->box()->addWidget(heading);
    if (searchable) {
        search_ = new StyledTextInput(QStringLiteral("Hledat jméno…"));
        card()->box()->addWidget(search_);
        connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { rebuild(text); });
        // Return in the search takes the first hit, as a press on it would.
        connect(search_, &QLineEdit::returnPressed, this, [this] {
            const QList<ListItemButton*> rows = option_rows();
            // Emitting the row's signal runs the handler connected in `rebuild`, so the dialog
            // closes and the value is reported. With no hits, Return does nothing.
            if (!rows.isEmpty()) emit rows.front()->activated();
        });
    }
    auto* scroll = new ScrollArea;
    list_ = new QWidget;
    set_accessible_role(list_, QAccessible::List, title);
    auto* rows = new QVBoxLayout(list_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(Theme::SPACE_SM);
    scroll->set_content(list_);
    card()->box()->addWidget(scroll, 1);
    cancel_ = new SecondaryButton(QStringLiteral("Zrušit"));
    card()->box()->addWidget(cancel_);
    // Escape takes a copy of `on_cancel` here, before the button's connection moves it away; in
    // the other order Escape could lose its callback.
    set_escape([this, on_cancel] { close_then(on_cancel); });
    connect(cancel_, &Pressable::activated, this, [this, on_cancel = std::move(on_cancel)] { close_then(on_cancel); });
    // An empty search matches everything, which fills the list for the first time. It needs
    // `list_` and its layout to exist already.
    rebuild({});
}

void PickerDialog::rebuild(const QString& search_text) {
    auto* rows = static_cast<QVBoxLayout*>(list_->layout());
    // `takeAt` hands over the layout item but not its widget, so the two are disposed of
    // separately. Deletion of the widget waits for the event loop, hence the immediate `hide`,
    // which also lets `shows_empty_text` ignore an old label.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const std::string needle = fold(search_text);
    // Both refer to the rows just scheduled for deletion, so they are cleared before new ones are
    // recorded.
    active_row_ = nullptr;
    rows_.clear();
    bool any = false;
    for (size_t i = 0; i < options_.size(); ++i) {
        // A match may sit anywhere in the label: "nov" keeps "Jan Novák" and drops "Petr Malý". An
        // empty needle keeps every option.
        if (!needle.empty() && folded_labels_[i].find(needle) == std::string::npos) continue;
        any = true;
        auto* row = new ListItemButton(options_[i].label);
        row->set_row_height(ROW_HEIGHT);
        row->setObjectName(QStringLiteral("picker_option"));
        set_accessible_role(row, QAccessible::ListItem, {}, true);
        row->installEventFilter(this);
        // If several options are marked active, the last one shown wins.
        if (options_[i].active) active_row_ = row;
        rows->addWidget(row);
        rows_.append(row);
        connect(row, &Pressable::activated, this, [this, value = options_[i].value] {
            // The local copy keeps the callback alive independently of the dialog, which
            // `close_dialog` schedules for deletion. Closing first also hands the focus back
            // before the callback runs, so a focus change the callback makes is not overridden.
            const auto on_select = on_select_;
            close_dialog();
            if (on_select) on_select(value);
        });
    }
    if (!any) {
        auto* empty = new WrappingLabel(empty_text_);
        empty->setObjectName(QStringLiteral("picker_empty"));
        set_accessible_role(empty, QAccessible::ListItem);
        empty->set_color(color(Theme::TEXT_SECONDARY));
        rows->addWidget(empty);
    }
    // Takes up the spare height, so a few rows stay together at the top.
    rows->addStretch(1);
}

QList<ListItemButton*> PickerDialog::option_rows() const { return rows_; }

// The order of preference is the search field, the active row, the first row and, when the list is
// empty, the cancel button.
QWidget* PickerDialog::initial_focus() const {
    if (search_) return search_;
    if (active_row_) return active_row_;
    const QList<ListItemButton*> rows = option_rows();
    return rows.isEmpty() ? static_cast<QWidget*>(cancel_) : rows.front();
}

bool PickerDialog::eventFilter(QObject* watched, QEvent* event) {
    // Up and Down walk the options, as in any list.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const QList<ListItemButton*> rows = option_rows();
            // Only the pointer is compared, and an object that is not a current row gives -1 and
            // moves nothing.
            const auto at = rows.indexOf(static_cast<ListItemButton*>(watched));
            const auto next = at + (key == Qt::Key_Down ? 1 : -1);
            // The walk stops at both ends: with three rows, Down goes from index 1 to 2, but at 2
            // the next would be 3 and the focus stays. The Tab reason makes the row show its focus
            // ring.
            if (at >= 0 && next >= 0 && next < rows.size()) rows[next]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // The base filter still has to see the window's resize events, which re-centre the card.
    return DialogOverlay::eventFilter(watched, event);
}

QStringList PickerDialog::shown_labels() const {
    QStringList labels;
    for (auto* row : option_rows()) labels.append(row->title_label()->text());
    return labels;
}

bool PickerDialog::shows_empty_text() const {
    for (auto* label : list_->findChildren<WrappingLabel*>(QStringLiteral("picker_empty")))
        if (!label->isHidden()) return true;
    return false;
}

PickerDialog* show_picker(QWidget* host, const QString& title, std::vector<PickerOption> options,
                          std::function<void(const QVariant&)> on_select, const QString& empty_text, bool searchable,
                          DialogCallback on_cancel) {
    auto* dialog = new PickerDialog(host, title, std::move(options), std::move(on_select), empty_text, searchable,
                                    std::move(on_cancel));
    // The host's window owns the dialog, which deletes itself after closing, so the returned
    // pointer must not be kept past that.
    dialog->open(dialog->initial_focus());
    return dialog;
}

}  // namespace zbl::ui
