#pragma once
// The system's own folder dialog (Windows): modal on the calling thread, which must be the UI
// thread, owned by a hidden top-most window of its own so that it comes up in front. Elsewhere
// there is none, and the caller draws its own chooser.

#include <cstdint>
#include <string>

namespace zbl {

enum class FolderDialogOutcome {
    chosen,
    cancelled,
    unavailable,  // no such dialog here, or it could not be created or shown
};

struct FolderDialogAnswer {
    FolderDialogOutcome outcome = FolderDialogOutcome::unavailable;
    std::string folder;  // UTF-8, set when chosen
};

bool has_native_folder_dialog();

// Shows the dialog titled `title` (UTF-8), opened in `start` (an existing folder, UTF-8), and
// blocks until it is closed. Only existing file-system folders can be chosen. `over` is the
// native handle of the program's window (0: none): the dialog is centred over it, and the window
// takes no input while the dialog is open.
FolderDialogAnswer native_folder_dialog(const std::string& title, const std::string& start, std::uintptr_t over);

}  // namespace zbl
