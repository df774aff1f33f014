#pragma once
// The dashboard's list as a Qt model over the presentation's rows: the active matches, the
// finished section's caption, the finished matches, or the one "no matches" card. Rows are data
// only; the delegate paints the ones in view.

#include <QAbstractListModel>
#include <optional>
#include <vector>

#include "presentation/match_list.hpp"

namespace zbl::ui {

class MatchListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { match, caption, empty_card };

    explicit MatchListModel(QObject* parent = nullptr);

    // Replaces every item. An empty view shows the card when `empty_card`, else nothing.
    void set_view(MatchListView view, bool empty_card);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Kind kind(int item) const { return items_[static_cast<size_t>(item)].kind; }
    // The match row of an item, or null for the caption and the card.
    const MatchRow* match_row(int item) const;
    // The caption's or the card's text; empty for a match.
    QString text(int item) const;
    // The item of the match at `match_index` in the loaded list, or -1.
    int item_of_match(size_t match_index) const;
    // Number of match items.
    int match_count() const;

    // A logo that arrived later: the rows showing it are drawn again.
    void logo_ready(const QString& url);

private:
    struct Item {
        Kind kind = Kind::match;
        MatchRow row;
        QString text;
        QString opponent_logo;
        QString own_logo;
    };
    std::vector<Item> items_;
};

}  // namespace zbl::ui
