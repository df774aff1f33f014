#pragma once
// Paints one item of the dashboard's list in the kit's look: a match row (the opponent's logo, the
// title with the own team's logo, the meta text and the date; the next match light blue with its
// countdown), the finished section's caption, or the "no matches" card. Only items in view are
// painted; nothing is built per row.

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>

#include "presentation/match_list.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

class MatchList;

class MatchRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 64;
    static constexpr int HEIGHT_WITH_COUNTDOWN = 78;
    static constexpr int CAPTION_HEIGHT = 22;
    static constexpr int EMPTY_CARD_HEIGHT = 48;  // padding SPACE_MD around a 24 high text
    static constexpr int GAP = Theme::SPACE_XS;   // below every item
    static constexpr int OPPONENT_LOGO = 40;
    static constexpr int OWN_LOGO = 28;
    static constexpr int DATE_WIDTH = 110;  // at least; a longer date and time gets its width

    // The pixmap of a logo address, or a null one while the initials are to be shown.
    using LogoLookup = std::function<QPixmap(const QString& url)>;

    struct RowColors {
        QColor fill;
        QColor border;
        QColor title;
        QColor meta;
        QColor date;
    };
    static RowColors row_colors(bool highlighted, bool pressed);
    // The painted height of a match row, without the gap.
    static int row_height(const MatchRow& row);

    explicit MatchRowDelegate(const MatchList& list, QObject* parent = nullptr);
    void set_logo_lookup(LogoLookup lookup) { logos_ = std::move(lookup); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paint_match(QPainter& painter, const QRect& rect, const MatchRow& row, int item) const;
    void paint_logo(QPainter& painter, const QRect& box, const std::optional<std::string>& url,
                    const std::string& team_name) const;
    // The logo scaled to fit `size` device pixels, kept between paints.
    QPixmap scaled_logo(const QString& url, const QPixmap& source, const QSize& size, qreal ratio) const;

    const MatchList& list_;
    LogoLookup logos_;
    mutable QHash<QString, QPixmap> scaled_;
};

}  // namespace zbl::ui
