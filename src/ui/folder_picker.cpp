/*
 * Lets the user pick one folder and hands it to a callback as a cleaned path with native
 * separators. pick_folder finds an existing folder to start in, tries the system's own dialog and
 * opens FolderChooser only if that one is unavailable. The chooser's answer rests on two pieces of
 * state, the folder being browsed and the row selected in the list, and the selected row wins.
 * Browsing clears the selection, and the path line is refreshed after each change of either, so it
 * shows what the choose button would return.
 */
#include "ui/folder_picker.hpp"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <stdexcept>

#include "platform/folder_dialog.hpp"
#include "ui/accessibility.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/labels.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

// One line of text shortened from the left, so the end of a long path stays readable.
class PathLine : public QWidget {
public:
    // The font comes first because the fixed height is measured from it. The ignored width hint
    // keeps a long path from widening the card.
    PathLine() {
        setFont(ui::font(Theme::FONT_BODY));
        setFixedHeight(QFontMetrics(font()).height() + 4);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // A screen reader reads the whole path, not the shortened picture of it.
        set_accessible_role(this, QAccessible::StaticText);
    }
    const QString& text() const { return text_; }
    void set_text(const QString& text) {
        text_ = text;
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color(Theme::TEXT_PRIMARY));
        // Shortened at paint time, so the cut follows the current width while text_ keeps the
        // whole path.
        const QString shown = QFontMetrics(font()).elidedText(text_, Qt::ElideLeft, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString text_;
};

namespace {

constexpr int CARD_PADDING = Theme::SPACE_LG;
constexpr int ROW_PADDING = Theme::SPACE_SM;

// Rows on alternating surfaces, the selected one light blue; the name on the left, the size in
// a muted column on the right.
class FolderRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole row itself without calling the base class, so icons and focus frames do not
    // appear. The painter is shared between rows, hence the save and restore around the font and
    // pen changes.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QColor fill =
            selected ? color(Theme::PRIMARY_LIGHT) : color(index.row() % 2 ? Theme::SURFACE_ALT : Theme::SURFACE);
        painter->fillRect(option.rect, fill);
        const QRect inner = option.rect.adjusted(ROW_PADDING, 0, -ROW_PADDING, 0);
        // QRect::right() is left + width - 1, so the + 1 makes the column end exactly at the inner
        // edge. With inner from 0 to 299 and a column 80 wide, it starts at 220 and covers 220 to
        // 299.
        const QRect size_rect(inner.right() - FolderChooser::SIZE_COLUMN_WIDTH + 1, inner.top(),
                              FolderChooser::SIZE_COLUMN_WIDTH, inner.height());
        const QRect name_rect(inner.left(), inner.top(), inner.width() - size_rect.width() - ROW_PADDING,
                              inner.height());
        painter->setFont(ui::font(Theme::FONT_BODY));
        painter->setPen(color(Theme::TEXT_PRIMARY));
        const QString name = index.data(Qt::DisplayRole).toString();
        painter->drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(name, Qt::ElideRight, name_rect.width()));
        painter->setFont(ui::font(Theme::FONT_CAPTION));
        painter->setPen(color(Theme::TEXT_MUTED));
        // The list shows column 0 of the model; the size is in column 1 of the same row.
        painter->drawText(size_rect, Qt::AlignRight | Qt::AlignVCenter,
                          index.sibling(index.row(), 1).data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QWidget* view = option.widget;
        const bool dense = view && view->devicePixelRatioF() > 1.0;
        return {QStyledItemDelegate::sizeHint(option, index).width(), dense ? 48 : 24};
    }
};

}  // namespace

// Empty stays empty. Otherwise "a/b/../c/" becomes a/c, written with the platform's separators.
QString normalise_folder(const QString& path) {
    if (path.isEmpty()) return {};
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
}

// Tries the given path, then its parent, then the home folder, then the working directory. For a
// file /data/run/out.csv the parent /data/run is used; if /data/run does not exist either, the
// search does not climb further but goes to the home folder.
QString folder_picker_start(const QString& initial) {
    const QString text = initial.trimmed();
    if (!text.isEmpty()) {
        const QFileInfo named(text);
        if (named.isDir()) return normalise_folder(named.absoluteFilePath());
        const QFileInfo parent(named.absolutePath());
        if (parent.isDir()) return normalise_folder(parent.absoluteFilePath());
    }
    const QString home = QDir::homePath();
    if (QFileInfo(home).isDir()) return normalise_folder(home);
    return normalise_folder(QDir::currentPath());
}

FolderChooser::FolderChooser(QWidget* host, const QString& title, const QString& start_folder,
                             std::function<void(const QString&)> on_select)
    : DialogOverlay(host, WIDTH, HEIGHT, false), on_select_(std::move(on_select)) {
    card()->set_padding(CARD_PADDING);
    card()->set_spacing(Theme::SPACE_SM);
    auto* heading = new TitleLabel(title.isEmpty() ? QString::fromUtf8(PICK_FOLDER_TITLE) : title);
    heading->set_font_size(Theme::FONT_SUBTITLE);
    heading->set_elide(true);
    heading->setFixedHeight(Theme::DIALOG_TITLE_HEIGHT);
    card()->box()->addWidget(heading);
    path_ = new PathLine;
    card()->box()->addWidget(path_);
    auto* hint = new Label(QStringLiteral("Vyberte složku v seznamu, nebo potvrďte aktuální cestu."),
                           Theme::FONT_CAPTION, color(Theme::TEXT_SECONDARY), false, Qt::AlignLeft | Qt::AlignVCenter);
    hint->set_elide(true);
    card()->box()->addWidget(hint);

    // The view does not take ownership of its model, so the chooser is made its parent.
    model_ = new QFileSystemModel(this);
    // Folders only, with ".." to go up; file names are of no use here.
    model_->setFilter(QDir::AllDirs | QDir::NoDot | QDir::Drives);
    model_->setReadOnly(true);
    view_ = new QListView;
    view_->setModel(model_);
    view_->setAccessibleName(QStringLiteral("Složky"));
    // Parented to the view, because setItemDelegate does not take ownership.
    view_->setItemDelegate(new FolderRowDelegate(view_));
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view may measure one row and use it for all; this holds because the delegate's row
    // height does not depend on the index.
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, color(Theme::SURFACE_ALT));
    view_->setPalette(palette);
    card()->box()->addWidget(view_, 1);
    // Activation is a double click or Enter, or a single click where the platform's style says so.
    // A plain selection does not open the folder.
    connect(view_, &QListView::activated, this, &FolderChooser::entered);
    // The selection model exists only once setModel has run, and another setModel call would
    // replace it and lose this connection.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_path_line(); });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(Theme::SPACE_SM);
    cancel_ = new SecondaryButton(QStringLiteral("Zrušit"));
    choose_ = new PrimaryButton(QStringLiteral("Vybrat"));
    buttons->addWidget(cancel_, 4);
    buttons->addWidget(choose_, 6);
    card()->box()->addLayout(buttons);
    // Cancel and escape close the chooser without calling on_select.
    connect(cancel_, &Pressable::activated, this, [this] { close_dialog(); });
    set_escape([this] { close_dialog(); });
    connect(choose_, &Pressable::activated, this, [this] { choose(); });

    // Comes last because it uses the model, the view and the path line.
    browse_to(start_folder);
}

QString FolderChooser::current_folder() const { return normalise_folder(folder_); }

QString FolderChooser::path_text() const { return path_->text(); }

// Cleaning also resolves the ".." row: entering it from /data/run gives /data/run/.., which
// becomes /data.
void FolderChooser::browse_to(const QString& folder) {
    folder_ = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QModelIndex root = model_->setRootPath(folder_);
    view_->setRootIndex(root);
    // A row selected in the previous folder would otherwise still count as the answer.
    view_->clearSelection();
    // Called directly, because clearing an empty selection emits no signal, as on the first call
    // from the constructor.
    update_path_line();
}

// Returns false and leaves the selection alone when the model has no entry for the path. On
// success the path line follows through the selectionChanged signal.
bool FolderChooser::select_path(const QString& path) {
    const QModelIndex index = model_->index(QDir::fromNativeSeparators(path));
    if (!index.isValid()) return false;
    view_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    return true;
}

// Empty when nothing is selected. With ".." selected, the cleaning turns the result into the
// parent folder.
QString FolderChooser::selected_path() const {
    const QModelIndexList selected = view_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return {};
    return normalise_folder(model_->filePath(selected.first()));
}

void FolderChooser::update_path_line() {
    const QString selected = selected_path();
    path_->set_text(selected.isEmpty() ? current_folder() : selected);
}

void FolderChooser::entered(const QModelIndex& index) {
    const QString path = model_->filePath(index);
    // Checked on disk again, since a listed folder may have been deleted meanwhile; then nothing
    // happens.
    if (QFileInfo(path).isDir()) browse_to(path);
}

void FolderChooser::choose() {
    if (is_closed()) return;  // answers at most once
    QString path = selected_path();
    if (path.isEmpty()) path = current_folder();
    // The path and the callback are copied before closing, so the lambda does not need the chooser
    // to exist when it runs.
    auto on_select = on_select_;
    close_then([on_select, path] {
        if (!path.isEmpty() && on_select) on_select(path);
    });
}

// Returns the chooser only when the in-app one was opened, and on_select then runs later. After a
// usable native dialog it returns null, and on_select has already run if a folder was chosen. An
// empty on_select throws before anything opens.
FolderChooser* pick_folder(QWidget* host, const QString& title, const QString& initial,
                           std::function<void(const QString&)> on_select) {
    if (!on_select) throw std::invalid_argument("pick_folder needs on_select");
    const QString heading = title.isEmpty() ? QString::fromUtf8(PICK_FOLDER_TITLE) : title;
    const QString start = folder_picker_start(initial);
    if (has_native_folder_dialog()) {
        // Blocks until closed. Only when it cannot be used does the in-app chooser open.
        // The window is a Win32 window only on Qt's own Windows platform (not offscreen).
        const bool native_window = host && QGuiApplication::platformName() == QStringLiteral("windows");
        // The handle of the top-level window around host, or 0 when there is no host or no Win32
        // window.
        const std::uintptr_t over = native_window ? static_cast<std::uintptr_t>(host->window()->winId()) : 0;
        const FolderDialogAnswer answer =
            native_folder_dialog(heading.toStdString(), QDir::toNativeSeparators(start).toStdString(), over);
        if (answer.outcome == FolderDialogOutcome::chosen)
            on_select(normalise_folder(QString::fromStdString(answer.folder)));
        // A dialog closed without a choice also ends here, with no call to on_select.
        if (answer.outcome != FolderDialogOutcome::unavailable) return nullptr;
    }
    auto* chooser = new FolderChooser(host, heading, start, std::move(on_select));
    // The focus is on the choose button, so the start folder can be confirmed straight from the
    // keyboard.
    chooser->open(chooser->choose_button());
    return chooser;
}

}  // namespace zbl::ui
