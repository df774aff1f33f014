/*
 * Answers the system's folder dialog from a second thread while the UI thread is held inside it.
 * The constructor fills the state and starts the thread, which polls this process's windows for
 * the dialog, records how it was shown and then works its controls by window messages. The joins
 * in result() and the destructor end the thread; result() reads the record only after its join, so
 * no lock is needed.
 */
#include <windows.h>

#include <chrono>
#include <thread>

#include "base/win_text.hpp"
#include "ui/native_folder_dialog.hpp"

namespace zbl::test {

namespace {

struct Search {
    std::wstring title;  // empty: any dialog box
    HWND found = nullptr;
};

BOOL CALLBACK find_dialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // TRUE continues the enumeration and FALSE ends it, so the first window to pass every test is
    // the one kept.
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (std::wstring(cls) != L"#32770") return TRUE;  // the dialog box class
    if (!search->title.empty()) {
        // Holds at most 255 characters, so a longer title would never match.
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        if (search->title != text) return TRUE;
    }
    search->found = window;
    return FALSE;
}

HWND visible_dialog(const std::wstring& title) {
    Search search{title};
    EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK find_edit(HWND window, LPARAM data) {
    wchar_t cls[32] = {};
    GetClassNameW(window, cls, 32);
    if (std::wstring(cls) != L"Edit" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
}

void press(HWND dialog, int id) {
    // Posted, not sent, so this thread does not wait while the dialog handles the click. Without
    // such a button nothing happens.
    if (HWND button = GetDlgItem(dialog, id)) PostMessageW(button, BM_CLICK, 0, 0);
}

}  // namespace

struct FolderDialogAnswer::State {
    std::wstring title;
    std::wstring folder;
    HWND program = nullptr;
    SeenFolderDialog seen;
    std::thread thread;

    void run() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        HWND dialog = nullptr;
        while (!(dialog = visible_dialog(title)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!dialog) {
            // Whatever else came up is closed, so the UI thread gets back to the test.
            while (HWND other = visible_dialog({})) {
                press(other, IDCANCEL);
                // Gives the dialog time to close before the next search, which would otherwise
                // find it again.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return;
        }
        seen.seen = true;
        seen.title = win::narrow(title);
        RECT rect{};
        GetWindowRect(dialog, &rect);
        // Measured against the primary screen: at a width of 1920, a dialog from 1800 to 2000
        // fails. An all-zero rectangle fails too.
        seen.on_screen = rect.left >= 0 && rect.top >= 0 && rect.right <= GetSystemMetrics(SM_CXSCREEN) &&
                         rect.bottom <= GetSystemMetrics(SM_CYSCREEN) && rect.right > rect.left;
        RECT program_rect{};
        if (program && GetWindowRect(program, &program_rect)) {
            const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            seen.over_window = PtInRect(&program_rect, centre) != 0;
            seen.window_disabled = !IsWindowEnabled(program);
        }
        HWND owner = GetWindow(dialog, GW_OWNER);
        seen.owner_hidden_topmost =
            owner && !IsWindowVisible(owner) && (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST);
        // Everything is recorded by now, since pressing a button closes the dialog.
        if (folder.empty()) {
            press(dialog, IDCANCEL);
            return;
        }
        HWND edit = nullptr;
        EnumChildWindows(dialog, find_edit, reinterpret_cast<LPARAM>(&edit));
        // Sent, not posted, so the text is in place before OK is pressed.
        if (edit) SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
        press(dialog, IDOK);
    }
};

FolderDialogAnswer::FolderDialogAnswer(std::string title, std::string folder, unsigned long long program_window)
    : state_(std::make_unique<State>()) {
    state_->title = win::widen(title);
    state_->folder = win::widen(folder);
    state_->program = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(program_window));
    // Started last, when the fields it reads are set. The state lives on the heap, so the captured
    // pointer stays valid until the join.
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

FolderDialogAnswer::~FolderDialogAnswer() {
    // Destroying a thread that is still joinable would terminate the program.
    if (state_->thread.joinable()) state_->thread.join();
}

bool native_window_enabled(unsigned long long window) {
    HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    return handle && IsWindowEnabled(handle);
}

SeenFolderDialog FolderDialogAnswer::result() {
    // Joins only once; a later call returns the same record.
    if (state_->thread.joinable()) state_->thread.join();
    return state_->seen;
}

}  // namespace zbl::test
