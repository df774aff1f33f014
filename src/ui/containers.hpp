#pragma once
// Surfaces that hold other widgets: the white card, the grey inset panel, the screen background
// and the kit's vertical scroll area.

#include <QBoxLayout>
#include <QColor>
#include <QScrollArea>
#include <QWidget>

namespace zbl::ui {

// White, 1 px BORDER, radius RADIUS_LG; a vertical box with padding SPACE_LG and spacing SPACE_MD.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    QVBoxLayout* box() const { return box_; }
    void set_padding(int padding);
    void set_spacing(int spacing);
    void set_colors(const QColor& border, const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* box_;
    QColor border_;
    QColor fill_;
};

// One rounded rectangle (RADIUS_MD, no border) in `bg_color` (default SURFACE_ALT); a box with
// padding SPACE_MD and spacing SPACE_SM.
class InsetPanel : public QWidget {
    Q_OBJECT
public:
    explicit InsetPanel(Qt::Orientation orientation = Qt::Vertical, const QColor& bg_color = {},
                        QWidget* parent = nullptr);

    QBoxLayout* box() const { return box_; }
    void set_bg_color(const QColor& bg_color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBoxLayout* box_;
    QColor bg_;
};

// Every screen calls this once: the BG colour behind the whole widget.
void apply_screen_background(QWidget* screen);

// Vertical scrolling only, no frame, transparent, the kit's 6 px scroll bar (the kit's style sheet).
class ScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollArea(QWidget* parent = nullptr);
    // Like setWidget, but the content stays transparent over the surface below.
    void set_content(QWidget* content);
};

}  // namespace zbl::ui
