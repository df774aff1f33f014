// Club logos through the real shell: a cold logo cache, the dashboard's rows drawn with initials
// while the stand-in holds the logo answers, and the images painted in the window once they are
// released. The SVG logo is rasterised by rsvg-convert, or by Qt Svg with rsvg-convert taken off
// PATH.
#include <QImage>
#include <cstdlib>
#include <optional>

#include "base/utf8_path.hpp"
#include "logos/logo_test_support.hpp"
#include "qt_support/image_bytes.hpp"
#include "shell_fixture.hpp"
#include "stub_api/logo_route.hpp"
#include "ui/screens/match_list.hpp"
#include "ui/screens/match_list_model.hpp"
#include "ui/screens/menu_screen.hpp"

namespace zbl::test {
namespace {

// Colours that nothing of the kit paints: where they show, a logo is shown.
const QColor RASTER_COLOUR("#FF00FF");
const QColor VECTOR_COLOUR("#00FF00");

std::string png_of(const QColor& colour) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    std::string bytes = encoded_bytes(image);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

std::string svg_of(const QColor& colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><rect width=\"100\" "
           "height=\"100\" fill=\"" +
           colour.name().toStdString() + "\"/></svg>";
}

// Pixels of the window within a small distance of the colour.
int pixels_of(QWidget& window, const QColor& colour) {
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                24)
                ++count;
        }
    return count;
}

// The logo server comes first so the service's fixture can name its addresses.
struct LogoServer {
    stub::StubServer logos;
    Gate gate;
};

Json fixture_with_logos(const stub::StubServer& logos) {
    Json fixture = stub::default_fixture();
    for (Json& club : fixture["clubs"])
        club["logo"] = logos.root_url(club["id"] == 41 ? "/logos/home.png" : "/logos/away.svg");
    return fixture;
}

class ShellLogos : public LogoServer, public ShellTest {
protected:
    ShellLogos() : ShellTest(fixture_with_logos(logos)) {
        for (const auto& [path, body, type] : {std::tuple{"/logos/home.png", png_of(RASTER_COLOUR), "image/png"},
                                               std::tuple{"/logos/away.svg", svg_of(VECTOR_COLOUR), "image/svg+xml"}}) {
            stub::LogoAnswer answer;
            answer.body = body;
            answer.content_type = type;
            answer.hold = gate.hold();
            logos.logos().set(path, std::move(answer));
        }
    }
    ~ShellLogos() override {
        gate.open();
        shell.reset();
        process_events();
        if (saved_path) set_env("PATH", *saved_path);
    }

    void take_rsvg_off_path() {
        if (const char* path = std::getenv("PATH")) saved_path = path;
        set_env("PATH", path_to_utf8(dir / "empty-bin"));
    }

    // Signs Jan in through the start-up and waits until the dashboard drew its rows and every
    // logo was asked for and is held at the stand-in.
    void dashboard_with_held_logos() {
        add_account(JAN, JAN_PASSWORD);
        settings().set("load_all_accounts", false);
        make_shell().start();
        auto* menu = static_cast<ui::MenuScreen*>(screen("menu"));
        ASSERT_TRUE(pump_until(
            [&] { return current_screen() == "menu" && menu->match_list()->list_model().match_count() > 0; }));
        ASSERT_TRUE(gate.wait_arrived(2));
        process_events();
    }

    void expect_logos_arrive() {
        EXPECT_EQ(pixels_of(window(), RASTER_COLOUR), 0) << "initials while the answers are held";
        EXPECT_EQ(pixels_of(window(), VECTOR_COLOUR), 0);
        gate.open();
        EXPECT_TRUE(pump_until([&] {
            return pixels_of(window(), RASTER_COLOUR) > 200 && pixels_of(window(), VECTOR_COLOUR) > 200;
        })) << "the rows still show initials";
        // One download per address, shared by every row that waited for it.
        EXPECT_EQ(logos.logos().requests("/logos/home.png"), 1u);
        EXPECT_EQ(logos.logos().requests("/logos/away.svg"), 1u);
    }

    std::optional<std::string> saved_path;
};

TEST_F(ShellLogos, LogosReleasedAfterTheRowsWereDrawnReplaceTheInitials) {
    dashboard_with_held_logos();
    expect_logos_arrive();
}

TEST_F(ShellLogos, AnSvgLogoShowsWithRsvgConvertTakenOffPath) {
    take_rsvg_off_path();
    dashboard_with_held_logos();
    expect_logos_arrive();
}

}  // namespace
}  // namespace zbl::test
