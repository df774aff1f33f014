/*
 * Builds the message, quit and error dialogs on a shared base that fits the card's height to its
 * text. The base puts the title and the text column into the card; each derived constructor then
 * adds its own buttons below and ends with refit. From then on refit runs again whenever the
 * message's rendered height changes or the error detail is opened or closed. Buttons and the
 * escape handler go through close_then with the caller's callback. The show functions construct a
 * dialog and open it with a chosen button in focus.
 */
#include "ui/dialogs.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "presentation/user_error.hpp"
#include "storage/error_log.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/labels.hpp"
#include "ui/scrolling_text.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

namespace {}

// Children stacked top to bottom at their own heights and the column's width; the column itself
// takes whatever height the card leaves it and clips the rest.
class TextColumn : public QWidget {
public:
    // The ignored height hint stops a long text from claiming room in the card's layout; the
    // column gets only what is left over.
    explicit TextColumn(QWidget* parent = nullptr) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    }
    // Becomes the child's parent. The column sets positions only: the child must bring its own
    // width and height, and whoever changes a child's height later must call relayout.
    void add(QWidget* child) {
        child->setParent(this);
        children_.append(child);
        relayout();
    }
    void relayout() {
        int y = 0;
        // Hidden children count too, so a closed detail has to have height 0 to take no room.
        // Children 40 and 100 high land at y 0 and 40.
        for (QWidget* child : children_) {
            child->move(0, y);
            y += child->height();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    QList<QWidget*> children_;
};

// The ignored width hint lets a long title be shortened instead of widening the card.
static TitleLabel* dialog_title(const QString& title) {
    auto* label = new TitleLabel(title);
    label->set_font_size(Theme::FONT_SUBTITLE);
    label->set_elide(true);
    label->setFixedHeight(Theme::DIALOG_TITLE_HEIGHT);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

// Does not call refit itself: extra_height is virtual, and a call from here would not reach the
// derived class. Each derived constructor does it once its members are set.
MessageDialogBase::MessageDialogBase(QWidget* host, int width, Fit fit, const QString& title, const QString& message,
                                     int padding)
    : DialogOverlay(host, width, fit.min_height, false), fit_(fit), padding_(padding) {
    card()->set_padding(padding);
    card()->set_spacing(Theme::SPACE_MD);
    card()->box()->addWidget(dialog_title(title));
    column_ = new TextColumn;
    message_ = new WrappingLabel(message);
    message_->set_color(color(Theme::TEXT_SECONDARY));
    message_->set_wrap_width(inner_width());
    column_->add(message_);
    card()->box()->addWidget(column_, 1);
    connect(message_, &WrappingLabel::rendered_height_changed, this, [this] { refit(); });
}

int MessageDialogBase::inner_width() const { return card_width() - 2 * padding_; }

// With MessageDialog's Fit {148, 24, 180, 360}, a message 20 high counts as 24 and gives 172,
// raised to 180; one of 100 gives 248; one of 300 gives 448, cut to 360, and the column clips the
// rest.
void MessageDialogBase::refit() {
    const int text = std::max(fit_.min_text, message_->height()) + extra_height();
    set_card_height(std::clamp(fit_.base + text, fit_.min_height, fit_.max_height));
    // The column gets no resize event if its own size stays the same, for example with the card
    // already at max_height, yet its children may have new heights.
    column_->relayout();
}

MessageDialog::MessageDialog(QWidget* host, const QString& title, const QString& message, DialogCallback on_ok,
                             DialogCallback on_cancel, bool show_cancel, const QString& ok_text,
                             const QString& cancel_text)
    : MessageDialogBase(host, WIDTH, {148, 24, 180, 360}, title, message, Theme::SPACE_XL) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::SPACE_SM);
    // An on_cancel callback brings the button even when show_cancel is false. With neither,
    // cancel_ stays null and no escape handler is set here.
    if (show_cancel || on_cancel) {
        cancel_ = new SecondaryButton(cancel_text.isEmpty() ? QStringLiteral("Zrušit") : cancel_text);
        cancel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Both buttons ignore their width hints, so the stretch factors split the row 45 to 55
        // whatever the texts are.
        row->addWidget(cancel_, 45);
        connect(cancel_, &Pressable::activated, this, [this, on_cancel] { close_then(on_cancel); });
        set_escape([this, on_cancel] { close_then(on_cancel); });
    }
    ok_ = new PrimaryButton(ok_text.isEmpty() ? QStringLiteral("OK") : ok_text);
    ok_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(ok_, 55);
    connect(ok_, &Pressable::activated, this, [this, on_ok] { close_then(on_ok); });
    card()->box()->addLayout(row);
    refit();
}

// The text counts as at least 48, so the card is at least 260 + 48 = 308 high; it reaches its
// limit of 420 when the text is 160 high.
QuitConfirmDialog::QuitConfirmDialog(QWidget* host, DialogCallback on_quit, DialogCallback on_minimize,
                                     DialogCallback on_back)
    : MessageDialogBase(host, WIDTH, {260, 48, 260, 420}, QStringLiteral("Ukončit program?"),
                        QStringLiteral("Pokud program ukončíte, přestanou se odesílat výsledky na ZBL (live sync / "
                                       "CSV). Opravdu chcete vypnout?"),
                        Theme::SPACE_XL) {
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::SPACE_SM);
    auto* quit = new DangerButton(QStringLiteral("Přesto vypnout"));
    auto* minimize = new PrimaryButton(QStringLiteral("Minimalizovat"));
    back_ = new SecondaryButton(QStringLiteral("Zpět"));
    stack->addWidget(quit);
    stack->addWidget(minimize);
    stack->addWidget(back_);
    connect(quit, &Pressable::activated, this, [this, on_quit] { close_then(on_quit); });
    connect(minimize, &Pressable::activated, this, [this, on_minimize] { close_then(on_minimize); });
    connect(back_, &Pressable::activated, this, [this, on_back] { close_then(on_back); });
    // "Zpět" is this dialog's cancel.
    set_escape([this, on_back] { close_then(on_back); });
    card()->box()->addLayout(stack);
    refit();
}

QString shown_detail(const QString& detail) {
    if (detail.isEmpty()) return QStringLiteral("(bez technického detailu)");
    const std::string text = detail.toStdString();
    // A detail of exactly DETAIL_MAX_CHARS passes unchanged. The ellipsis comes on top of the
    // limit.
    if (utf8_length(text) <= static_cast<size_t>(ErrorDialog::DETAIL_MAX_CHARS)) return detail;
    return QString::fromStdString(utf8_prefix(text, ErrorDialog::DETAIL_MAX_CHARS)) + QStringLiteral("…");
}

// The detail view starts hidden, empty and with height 0. The uncut text waits in detail_text_
// until toggle_detail opens it.
ErrorDialog::ErrorDialog(QWidget* host, const QString& title, const QString& message, const QString& detail,
                         DialogCallback on_ok)
    : MessageDialogBase(host, WIDTH, {148, 24, 200, 520}, title.isEmpty() ? QStringLiteral("Chyba") : title, message,
                        Theme::SPACE_XL),
      detail_text_(detail) {
    detail_ = new ScrollingText(color(Theme::TEXT_MUTED), Theme::FONT_BODY);
    detail_->setAccessibleName(QStringLiteral("Technický detail"));
    // The column sets no widths, and apply_detail_height measures the text at this one.
    detail_->setFixedSize(inner_width(), 0);
    detail_->hide();
    text_column()->add(detail_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::SPACE_SM);
    detail_button_ = new SecondaryButton(QStringLiteral("Detail"));
    ok_ = new PrimaryButton(QStringLiteral("OK"));
    detail_button_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ok_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(detail_button_, 38);
    row->addWidget(ok_, 62);
    connect(detail_button_, &Pressable::activated, this, [this] { toggle_detail(); });
    connect(ok_, &Pressable::activated, this, [this, on_ok] { close_then(on_ok); });
    card()->box()->addLayout(row);
    refit();
}

int ErrorDialog::extra_height() const { return detail_open_ ? detail_->height() : 0; }

// Call it after the view's text is set, because the height is measured from that text. A rendered
// height of 500 is limited to 240, and a short one gets EXTRA_HEIGHT added but never ends below
// MIN_HEIGHT. The refit comes last since extra_height reads the view's new height.
void ErrorDialog::apply_detail_height() {
    // A detail taller than DETAIL_MAX_HEIGHT scrolls inside it.
    const int rendered = detail_->text_height(detail_->width());
    detail_->setFixedHeight(detail_open_ ? std::max(WrappingLabel::MIN_HEIGHT,
                                                    std::min(DETAIL_MAX_HEIGHT, rendered + WrappingLabel::EXTRA_HEIGHT))
                                         : 0);
    detail_->setVisible(detail_open_);
    refit();
}

// The flag flips first because the text, the caption and the height all follow from it. Closing
// empties the view but leaves detail_text_, so the detail can be opened again.
void ErrorDialog::toggle_detail() {
    detail_open_ = !detail_open_;
    detail_->set_text(detail_open_ ? shown_detail(detail_text_) : QString());
    detail_button_->setText(detail_open_ ? QStringLiteral("Skrýt") : QStringLiteral("Detail"));
    apply_detail_height();
}

MessageDialog* show_message(QWidget* host, const QString& title, const QString& message, DialogCallback on_ok,
                            DialogCallback on_cancel, bool show_cancel, const QString& ok_text,
                            const QString& cancel_text) {
    auto* dialog = new MessageDialog(host, title, message, std::move(on_ok), std::move(on_cancel), show_cancel, ok_text,
                                     cancel_text);
    dialog->open(dialog->ok_button());
    return dialog;
}

QuitConfirmDialog* show_quit_confirm(QWidget* host, DialogCallback on_quit, DialogCallback on_minimize,
                                     DialogCallback on_back) {
    auto* dialog = new QuitConfirmDialog(host, std::move(on_quit), std::move(on_minimize), std::move(on_back));
    // The safe choice has the focus, so a stray Enter does not quit.
    dialog->open(dialog->back_button());
    return dialog;
}

QString show_error(QWidget* host, const QString& title, std::exception_ptr error, const QString& message,
                   const QString& detail, const QString& context, DialogCallback on_ok) {
    // An empty context is passed on as no context at all, to the formatter and to the log alike.
    const std::optional<std::string> ctx =
        context.isEmpty() ? std::nullopt : std::optional<std::string>(context.toStdString());
    const UserError formatted = format_user_error(error, ctx);
    const QString short_message = message.isEmpty() ? QString::fromStdString(formatted.message) : message;
    const QString technical = detail.isEmpty() ? QString::fromStdString(formatted.technical) : detail;
    // Gets the uncut detail, since shown_detail shortens only what the dialog displays. An empty
    // title is logged as given, although ErrorDialog shows "Chyba" in its place.
    log_error(title.toStdString(), error, technical.toStdString(), ctx);
    auto* dialog = new ErrorDialog(host, title, short_message, technical, std::move(on_ok));
    dialog->open(dialog->ok_button());
    return short_message;
}

}  // namespace zbl::ui
