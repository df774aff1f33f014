#pragma once
// The live mode's log window: the controller's last lines, or this match's upload journal (newest
// first), a button that saves the journal as a text report into a folder the user picks, and one
// that copies the text shown (or the part selected in it). The texts are taken once when the
// window opens. UI thread only.

#include <QString>
#include <functional>

#include "app/live_mode_flow.hpp"
#include "ui/overlay.hpp"
#include "ui/scrolling_text.hpp"

namespace zbl::ui {

class Label;
class TitleLabel;
class StatusLabel;
class SecondaryButton;
class PrimaryButton;

inline constexpr const char* REPORT_FOLDER_TITLE = "Složka pro zprávu";
inline constexpr const char* JOURNAL_EMPTY_TEXT = "Žurnál tohoto zápasu je zatím prázdný.";
inline constexpr const char* JOURNAL_NO_MATCH_TEXT = "Bez zápasu není žurnál.";
inline constexpr const char* COPIED_TEXT = "Zkopírováno do schránky.";

class LiveLogWindow : public DialogOverlay {
    Q_OBJECT
public:
    static constexpr int WIDTH = 440;
    static constexpr int HEIGHT = 360;

    // "Uložit zprávu" asks for a folder with the program's folder chooser; `on_save` gets it.
    LiveLogWindow(QWidget* host, const LiveLogContent& content, std::function<void(const QString& folder)> on_save);

    bool journal_shown() const { return journal_shown_; }
    void show_journal(bool journal);
    // The answer to a save, under the text.
    void show_result(const QString& text);

    TitleLabel* title_label() const { return title_; }
    ScrollingText* text_view() const { return text_; }
    StatusLabel* result_label() const { return result_; }
    SecondaryButton* view_button() const { return view_; }
    SecondaryButton* save_button() const { return save_; }
    SecondaryButton* copy_button() const { return copy_; }
    PrimaryButton* close_button() const { return close_; }

private:
    QString log_text_;
    QString journal_text_;
    bool journal_shown_ = false;
    TitleLabel* title_;
    ScrollingText* text_;
    StatusLabel* result_;
    SecondaryButton* view_;
    SecondaryButton* save_;
    SecondaryButton* copy_;
    PrimaryButton* close_;
};

}  // namespace zbl::ui
