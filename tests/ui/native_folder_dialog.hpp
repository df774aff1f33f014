#pragma once
// For the Windows suites: the system's folder dialog answered as a user would, from a thread of
// the test while the UI thread waits in the dialog. The thread waits for a visible top-level
// window of this process with the given title, notes how it was shown, and then presses its
// Cancel button, or types a folder into its name box and presses its OK button.

#include <memory>
#include <string>

namespace zbl::test {

struct SeenFolderDialog {
    bool seen = false;                  // a visible dialog with the title came up
    bool on_screen = false;             // wholly inside the screen
    bool over_window = false;           // its centre lies on the program's window
    bool window_disabled = false;       // the program's window took no input meanwhile
    bool owner_hidden_topmost = false;  // owned by a hidden top-most window
    std::string title;
};

class FolderDialogAnswer {
public:
    // Cancels the dialog titled `title` (UTF-8) when `folder` is empty, else chooses `folder`.
    // `program_window` is the native handle of the program's window (0: none).
    FolderDialogAnswer(std::string title, std::string folder, unsigned long long program_window);
    ~FolderDialogAnswer();
    FolderDialogAnswer(const FolderDialogAnswer&) = delete;
    FolderDialogAnswer& operator=(const FolderDialogAnswer&) = delete;

    // Waits for the thread: what it saw. A dialog that never came up is reported unseen after a
    // minute; any other dialog of this process is then cancelled, so the test ends.
    SeenFolderDialog result();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether the native window `window` takes input (false for 0).
bool native_window_enabled(unsigned long long window);

}  // namespace zbl::test
