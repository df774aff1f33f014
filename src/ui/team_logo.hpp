#pragma once
// The small square that shows a club's logo: the team's initials until the logo is available,
// and whenever none can be had.

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "presentation/logo_slot.hpp"

namespace zbl::ui {

class Label;
class LogoImages;

// The logo image, scaled to fit its box with the aspect ratio kept.
class LogoImage : public QWidget {
    Q_OBJECT
public:
    LogoImage(const std::filesystem::path& source, QPixmap pixmap, QWidget* parent = nullptr);
    const std::filesystem::path& source() const { return source_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::filesystem::path source_;
    QPixmap pixmap_;
    QPixmap scaled_;  // the last scaled copy, remade only when the size changes
    QSize scaled_for_;
};

class TeamLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr int DEFAULT_SIZE = 36;
    static constexpr int PADDING = 2;

    // Uses the installed LogoSupport's cache and clock; without one only cached logos are shown.
    explicit TeamLogo(const QString& logo_url = {}, const QString& team_name = {}, int size_px = DEFAULT_SIZE,
                      QWidget* parent = nullptr);
    ~TeamLogo() override;

    // Shows the logo of the address; a given team name replaces the stored one.
    void set_logo(const QString& logo_url = {}, const std::optional<QString>& team_name = std::nullopt);

    QString logo_url() const;
    // The image shown, or nullopt while the initials are shown.
    std::optional<std::filesystem::path> shown_path() const;
    // The initials label's text, or an empty text while an image is shown.
    QString initials_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool display(const LogoPath& image);
    void name_accessibly();
    void replace_child(QWidget* child);

    std::unique_ptr<LogoSlot> slot_;
    LogoImages* images_ = nullptr;  // the installed support's, when there is one
    QWidget* child_ = nullptr;
    Label* initials_ = nullptr;  // the child while initials are shown
};

}  // namespace zbl::ui
