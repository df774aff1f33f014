#pragma once
// The program's ready-made dialogs, drawn over the dimmed window. UI thread only. Every button
// closes its dialog first and then calls its callback, which may open the next dialog.

#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <vector>

#include "ui/overlay.hpp"

namespace zbl::ui {

class PrimaryButton;
class SecondaryButton;
class StyledButton;
class WrappingLabel;
class ScrollingText;
class StyledTextInput;
class ListItemButton;
class Label;

using DialogCallback = std::function<void()>;

// Holds the message (and the error's detail) stacked at their own heights; what does not fit in
// the dialog's height is cut off, never pushed over the buttons.
class TextColumn;

// The three message dialogs fit their height to the text: clamp(base + text, min, max).
class MessageDialogBase : public DialogOverlay {
    Q_OBJECT
public:
    struct Fit {
        int base;
        int min_text;
        int min_height;
        int max_height;
    };

    WrappingLabel* message_label() const { return message_; }
    // Recomputes the card's height from the labels.
    void refit();

protected:
    MessageDialogBase(QWidget* host, int width, Fit fit, const QString& title, const QString& message, int padding);
    // Added to the text height: the open detail of the error box.
    virtual int extra_height() const { return 0; }
    TextColumn* text_column() const { return column_; }
    int inner_width() const;

private:
    Fit fit_;
    int padding_;
    TextColumn* column_;
    WrappingLabel* message_;
};

class MessageDialog : public MessageDialogBase {
    Q_OBJECT
public:
    static constexpr int WIDTH = 420;
    MessageDialog(QWidget* host, const QString& title, const QString& message, DialogCallback on_ok,
                  DialogCallback on_cancel, bool show_cancel, const QString& ok_text, const QString& cancel_text);
    PrimaryButton* ok_button() const { return ok_; }
    SecondaryButton* cancel_button() const { return cancel_; }  // null without cancel

private:
    PrimaryButton* ok_;
    SecondaryButton* cancel_ = nullptr;
};

class QuitConfirmDialog : public MessageDialogBase {
    Q_OBJECT
public:
    static constexpr int WIDTH = 440;
    QuitConfirmDialog(QWidget* host, DialogCallback on_quit, DialogCallback on_minimize, DialogCallback on_back);
    SecondaryButton* back_button() const { return back_; }

private:
    SecondaryButton* back_;
};

class ErrorDialog : public MessageDialogBase {
    Q_OBJECT
public:
    static constexpr int WIDTH = 420;
    static constexpr int DETAIL_MAX_CHARS = 1200;
    static constexpr int DETAIL_MAX_HEIGHT = 240;

    ErrorDialog(QWidget* host, const QString& title, const QString& message, const QString& detail,
                DialogCallback on_ok);
    bool detail_open() const { return detail_open_; }
    void toggle_detail();
    // The detail, selectable and copyable; hidden while closed.
    ScrollingText* detail_view() const { return detail_; }
    StyledButton* detail_button() const { return detail_button_; }
    PrimaryButton* ok_button() const { return ok_; }

protected:
    int extra_height() const override;

private:
    void apply_detail_height();

    QString detail_text_;
    bool detail_open_ = false;
    ScrollingText* detail_;
    StyledButton* detail_button_;
    PrimaryButton* ok_;
};

// The technical detail as the error box shows it: "(bez technického detailu)" when empty, cut to
// its first 1200 characters plus "…" when longer.
QString shown_detail(const QString& detail);

// OK (and Cancel when `show_cancel` or an `on_cancel` is given). Empty button texts fall back
// to "OK" and "Zrušit".
MessageDialog* show_message(QWidget* host, const QString& title, const QString& message, DialogCallback on_ok = {},
                            DialogCallback on_cancel = {}, bool show_cancel = false,
                            const QString& ok_text = QStringLiteral("OK"),
                            const QString& cancel_text = QStringLiteral("Zrušit"));

// "Přesto vypnout" / "Minimalizovat" / "Zpět".
QuitConfirmDialog* show_quit_confirm(QWidget* host, DialogCallback on_quit, DialogCallback on_minimize,
                                     DialogCallback on_back);

// Short message and detail from the failure (message/detail override them when not empty), the
// error log written before the dialog opens; returns the short message.
QString show_error(QWidget* host, const QString& title, std::exception_ptr error = {}, const QString& message = {},
                   const QString& detail = {}, const QString& context = {}, DialogCallback on_ok = {});

struct PickerOption {
    QString label;
    QVariant value;       // handed back to on_select as it is
    bool active = false;  // the choice in force now: it gets the keyboard focus
};

class PickerDialog : public DialogOverlay {
    Q_OBJECT
public:
    static constexpr int WIDTH = 440;
    static constexpr int HEIGHT_SEARCHABLE = 480;
    static constexpr int HEIGHT_PLAIN = 420;
    static constexpr int ROW_HEIGHT = 56;

    PickerDialog(QWidget* host, const QString& title, std::vector<PickerOption> options,
                 std::function<void(const QVariant&)> on_select, const QString& empty_text, bool searchable,
                 DialogCallback on_cancel);

    StyledTextInput* search_input() const { return search_; }  // null when not searchable
    // The labels listed now, in order; empty when the empty text is shown.
    QStringList shown_labels() const;
    bool shows_empty_text() const;
    SecondaryButton* cancel_button() const { return cancel_; }
    // The rows listed now, in order.
    QList<ListItemButton*> option_rows() const;
    // Where the keyboard starts: the search field, else the active option, else the first.
    QWidget* initial_focus() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(const QString& search_text);

    std::vector<PickerOption> options_;
    std::vector<std::string> folded_labels_;
    std::function<void(const QVariant&)> on_select_;
    QString empty_text_;
    StyledTextInput* search_ = nullptr;
    QWidget* list_ = nullptr;
    QList<ListItemButton*> rows_;  // shown now, in order
    ListItemButton* active_row_ = nullptr;
    SecondaryButton* cancel_;
};

PickerDialog* show_picker(QWidget* host, const QString& title, std::vector<PickerOption> options,
                          std::function<void(const QVariant&)> on_select = {},
                          const QString& empty_text = QStringLiteral("Žádné položky."), bool searchable = false,
                          DialogCallback on_cancel = {});

}  // namespace zbl::ui
