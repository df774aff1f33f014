#pragma once
// Pressable rows: a bordered box container with button behaviour, the list row built on it, and
// the check box line of the settings.

#include <QBoxLayout>
#include <QColor>
#include <QPainter>
#include <string_view>

#include "ui/pressable.hpp"

namespace zbl::ui {

class Label;
class SoftBadge;

// A stock push button whose box (SURFACE, 1 px BORDER, RADIUS_MD) is the kit's style sheet's.
// Children are laid out in box(); they never take the mouse, so a press anywhere on the row is the
// row's. Held down, fill and border become PRIMARY_LIGHT.
class RoundedPressable : public Pressable {
    Q_OBJECT
public:
    explicit RoundedPressable(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    QBoxLayout* box() const { return box_; }
    QColor fill_color() const;    // drawn now, as the style sheet has it
    QColor border_color() const;  // drawn now, as the style sheet has it

    // What the row's layout asks for (a push button's own hint knows only its text).
    QSize sizeHint() const override { return QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint(); }

protected:
    // The check row's fills, as the style sheet has them.
    RoundedPressable(Qt::Orientation orientation, const QColor& normal_bg, const QColor& down_bg, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    QBoxLayout* box_;
    QColor normal_bg_;
    QColor down_bg_;
};

// Title (bold body text) with an optional subtitle below, an optional badge, a chevron. 72 high by
// default; with a subtitle always 76.
class ListItemButton : public RoundedPressable {
    Q_OBJECT
public:
    static constexpr int HEIGHT_WITH_SUBTITLE = 76;

    ListItemButton(const QString& title, const QString& subtitle = {}, const QString& badge = {},
                   std::string_view badge_tone = "neutral", QWidget* parent = nullptr);

    // The height without a subtitle; ignored when there is one.
    void set_row_height(int height);
    Label* title_label() const { return title_; }
    Label* subtitle_label() const { return subtitle_; }  // null without subtitle
    SoftBadge* badge() const { return badge_; }          // null without badge

private:
    Label* title_ = nullptr;
    Label* subtitle_ = nullptr;
    SoftBadge* badge_ = nullptr;
};

// A check box line on SURFACE_ALT (BORDER held down): "[x]" / "[ ]" and the text, shortened with
// "…" on one line. A press toggles `active` unless the row is disabled; disabled, it is drawn muted
// at opacity 0.65.
class SettingsCheckRow : public RoundedPressable {
    Q_OBJECT
public:
    static constexpr double DISABLED_OPACITY = 0.65;
    static constexpr int MARK_WIDTH = 32;

    explicit SettingsCheckRow(const QString& text = {}, bool active = false, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void set_text(const QString& text);
    bool active() const { return active_; }
    void set_active(bool active);

    // The appearance of the current state, as drawn.
    QString mark() const;
    QColor mark_color() const;
    QColor text_color() const;
    double row_opacity() const;

    QSize sizeHint() const override;

signals:
    void active_changed(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void on_press() override;

private:
    QString text_;
    bool active_;
};

}  // namespace zbl::ui
