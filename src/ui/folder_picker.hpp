#pragma once
// Choosing a folder: the system's folder dialog on Windows (platform/folder_dialog), elsewhere, or
// when that cannot be used, a chooser drawn in the program's window over the dimmed screen. UI
// thread only.

#include <QString>
#include <functional>

#include "ui/overlay.hpp"

class QFileSystemModel;
class QListView;
class QModelIndex;

namespace zbl::ui {

class PathLine;
class PrimaryButton;
class SecondaryButton;

inline constexpr const char* PICK_FOLDER_TITLE = "Vybrat složku";

// The platform's separators, redundant separators and "." / ".." steps removed.
QString normalise_folder(const QString& path);

// Where the chooser starts, from `initial` trimmed: the folder it names, else its parent folder,
// else the home folder, else the working folder; normalised.
QString folder_picker_start(const QString& initial);

// The in-app chooser: the title, the path being browsed (shortened from the left), a list of
// folders and "Zrušit" / "Vybrat". A press outside the card does nothing.
class FolderChooser : public DialogOverlay {
    Q_OBJECT
public:
    static constexpr int WIDTH = 560;
    static constexpr int HEIGHT = 480;
    static constexpr int SIZE_COLUMN_WIDTH = 72;

    FolderChooser(QWidget* host, const QString& title, const QString& start_folder,
                  std::function<void(const QString&)> on_select);

    // The folder being browsed, normalised.
    QString current_folder() const;
    // The path line as it reads (unshortened).
    QString path_text() const;
    // Browses into `folder` (nothing selected afterwards).
    void browse_to(const QString& folder);
    // Selects the entry for `path` in the list (it must be listed in the folder being browsed).
    bool select_path(const QString& path);
    // The first selected entry, or an empty text.
    QString selected_path() const;

    QListView* list_view() const { return view_; }
    QFileSystemModel* model() const { return model_; }
    PrimaryButton* choose_button() const { return choose_; }
    SecondaryButton* cancel_button() const { return cancel_; }

    // "Vybrat": the selected entry, else the folder being browsed.
    void choose();

private:
    void update_path_line();
    void entered(const QModelIndex& index);

    std::function<void(const QString&)> on_select_;
    QString folder_;
    PathLine* path_;
    QFileSystemModel* model_;
    QListView* view_;
    PrimaryButton* choose_;
    SecondaryButton* cancel_;
};

// Lets the user choose a folder over `host`'s window; an empty title means "Vybrat složku".
// `on_select` gets the folder normalised, at most once, and never on cancel. Throws
// std::invalid_argument without `on_select`. Returns the in-app chooser, which answers later, or
// null when the native dialog was used (it has answered by then; a cancel opens nothing else).
FolderChooser* pick_folder(QWidget* host, const QString& title, const QString& initial,
                           std::function<void(const QString&)> on_select);

}  // namespace zbl::ui
