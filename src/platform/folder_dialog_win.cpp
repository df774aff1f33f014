#include <windows.h>
// After windows.h.
#include <shobjidl.h>

#include "base/win_text.hpp"
#include "platform/folder_dialog.hpp"

namespace zbl {

namespace {

// Releases a COM interface when it goes.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_) p_->Release();
    }
    T** put() { return &p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// The dialog needs a single-threaded apartment; Qt's UI thread has one already (then this only
// counts up and down).
class Apartment {
public:
    Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    ~Apartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    // A thread in the multi-threaded apartment cannot show the dialog.
    bool usable() const { return result_ != RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

// The hidden top-most owner, over the program's window so the dialog is centred on it; the
// program's window is disabled meanwhile, as a modal dialog's owner is, so no second dialog can be
// asked for from it. Both are undone in every case.
class Owner {
public:
    explicit Owner(HWND over) : over_(over) {
        RECT rect{0, 0, 0, 0};
        if (over_ && !GetWindowRect(over_, &rect)) over_ = nullptr;
        window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        if (over_) reenable_ = !EnableWindow(over_, FALSE);
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() {
        if (over_ && reenable_) EnableWindow(over_, TRUE);
        if (window_) DestroyWindow(window_);
        if (over_) SetForegroundWindow(over_);
    }
    HWND window() const { return window_; }

private:
    HWND over_;
    HWND window_ = nullptr;
    bool reenable_ = false;
};

}  // namespace

bool has_native_folder_dialog() { return true; }

FolderDialogAnswer native_folder_dialog(const std::string& title, const std::string& start, std::uintptr_t over) {
    const FolderDialogAnswer unavailable{};
    Apartment apartment;
    if (!apartment.usable()) return unavailable;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.put()))))
        return unavailable;
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options)) ||
        FAILED(
            dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR)))
        return unavailable;
    if (FAILED(dialog->SetTitle(win::widen(title).c_str()))) return unavailable;
    // A start folder the system cannot name leaves it to open where it likes.
    ComRef<IShellItem> folder;
    if (!start.empty() && SUCCEEDED(SHCreateItemFromParsingName(win::widen(start).c_str(), nullptr, IID_IShellItem,
                                                                reinterpret_cast<void**>(folder.put()))))
        dialog->SetFolder(folder.operator->());

    const HRESULT shown = [&] {
        Owner owner(reinterpret_cast<HWND>(over));
        return dialog->Show(owner.window());
    }();
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {FolderDialogOutcome::cancelled, {}};
    if (FAILED(shown)) return unavailable;
    ComRef<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.put()))) return unavailable;
    PWSTR path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return unavailable;
    std::string text = win::narrow(path);
    CoTaskMemFree(path);
    if (text.empty()) return {FolderDialogOutcome::cancelled, {}};
    return {FolderDialogOutcome::chosen, std::move(text)};
}

}  // namespace zbl
