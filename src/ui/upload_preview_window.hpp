#pragma once
// The upload preview window over the dashboard: the status line (with its flash), the meta line
// and the results body as text or JSON, as the core's UploadPreviewMonitor holds them. It only
// paints; "JSON" and "Zavřít" go back to the monitor. UI thread only.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "app/upload_preview_monitor.hpp"
#include "ui/scrolling_text.hpp"

namespace zbl::ui {

class DialogOverlay;
class Label;
class StatusLabel;
class CaptionLabel;
class SecondaryButton;
class PrimaryButton;

// The theme colour of a status colour.
QColor status_color(StatusColor color);

class UploadPreviewWindow : public UploadPreviewView {
public:
    static constexpr int WIDTH = 520;
    static constexpr int HEIGHT = 560;
    static constexpr double DIM_ALPHA = 0.35;

    // `host`'s window is covered while the window is open; the monitor must outlive this object.
    UploadPreviewWindow(QWidget* host, UploadPreviewMonitor& monitor);
    ~UploadPreviewWindow() override;
    UploadPreviewWindow(const UploadPreviewWindow&) = delete;
    UploadPreviewWindow& operator=(const UploadPreviewWindow&) = delete;

    void preview_opened() override;
    void preview_changed() override;
    void preview_closed() override;

    // While open, else null.
    DialogOverlay* overlay() const { return overlay_; }
    Label* status_label() const { return status_; }
    Label* meta_label() const { return meta_; }
    ScrollingText* body_view() const { return body_; }
    SecondaryButton* json_button() const { return json_; }
    PrimaryButton* close_button() const { return close_; }

private:
    void build();
    void paint_state();

    QWidget* host_;
    UploadPreviewMonitor& monitor_;
    QPointer<DialogOverlay> overlay_;
    Label* status_ = nullptr;
    Label* meta_ = nullptr;
    ScrollingText* body_ = nullptr;
    SecondaryButton* json_ = nullptr;
    PrimaryButton* close_ = nullptr;
};

}  // namespace zbl::ui
