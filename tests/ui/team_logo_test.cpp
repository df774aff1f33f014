// TeamLogo on Qt's offscreen platform, with the logo cache fetching from the stand-in over
// loopback and Qt Svg as the cache's in-process SVG renderer.
#include "ui/team_logo.hpp"
#include "ui/user_input.hpp"

#include <gtest/gtest.h>

#include <QPixmapCache>
#include <set>
#include <vector>

#include "logos/logo_files.hpp"
#include "logos/logo_test_support.hpp"
#include "stub_api/logo_route.hpp"
#include "stub_api/stub_server.hpp"
#include "support/logo_images.hpp"
#include "support/test_support.hpp"
#include "ui/labels.hpp"
#include "ui/logo_support.hpp"
#include "ui/qt_app.hpp"
#include "ui/qt_ui_clock.hpp"
#include "ui/svg_raster.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {
namespace {

// Every wait in these tests ends as soon as its condition holds, so this bound costs time only
// when a test is failing.
constexpr int WAIT_BOUND_MS = 60'000;

// A real server, a cache in a temporary folder and an unshown-to-the-user window for each test.
// The logos under test are children of `window`, so the tests never delete them.
class TeamLogoTest : public testing::Test {
protected:
    // The routes are served before any logo can be asked for. `QPixmapCache` is shared by the
    // whole process, so it is cleared here: pixmaps decoded in one test must not decide what the
    // next one shows at once.
    explicit TeamLogoTest(bool with_rsvg = true) {
        test::serve_logo_set(server.logos());
        QPixmapCache::clear();
        LogoCacheOptions options;
        options.folder = dir / "logo_cache";
        // With a finder that returns nothing, the cache has no command to run for an SVG and must
        // use its in-process renderer.
        if (!with_rsvg) options.find_external_converter = [] { return std::nullopt; };
        cache = std::make_unique<LogoCache>(options);
        support = std::make_unique<LogoSupport>(clock, *cache);
    }
    // The order matters: deleting the window deletes the logos in it while `support` still exists,
    // and `support` goes while the cache it was given still exists. Events already posted then run
    // before the members are destroyed.
    ~TeamLogoTest() override {
        window.reset();
        support.reset();
        test::process_events();
    }
    std::string url(const std::string& path) const { return server.root_url(path); }
    QString qurl(const std::string& path) const { return QString::fromStdString(url(path)); }
    TeamLogo* add_logo(const QString& address, const QString& name, int size = TeamLogo::DEFAULT_SIZE) {
        auto* logo = new TeamLogo(address, name, size, window.get());
        logo->show();
        return logo;
    }
    // The path a logo reports is the sign that it shows an image. The event loop has to run while
    // waiting, so a plain sleep would not do.
    static bool wait_for_image(TeamLogo* logo) {
        return test::pump_until([logo] { return logo->shown_path().has_value(); }, WAIT_BOUND_MS);
    }
    // Everything the workers still post is run; the answers of `address` have all arrived.
    void settle(const std::string& address) {
        // A test that expects nothing to change has no condition to pump for. Asking for the same
        // address and blocking until the answer comes gives it a definite point after which to
        // look.
        test::Answers answers;
        cache->ensure_logo_cached(address, answers.callback());
        answers.wait();
        test::process_events();
    }

    // Members are destroyed from the last to the first, so the cache goes before the server it
    // fetches from and the folder it writes to.
    test::TempDir dir;
    stub::StubServer server;
    QtUiClock clock;
    std::unique_ptr<LogoCache> cache;
    std::unique_ptr<LogoSupport> support;
    std::unique_ptr<QWidget> window = test::make_window();
};

class TeamLogoQtSvgTest : public TeamLogoTest {
protected:
    TeamLogoQtSvgTest() : TeamLogoTest(false) {}
};

TEST_F(TeamLogoTest, InitialsFollowTheTeamName) {
    // Several words give the first letters of the first and last one, so the middle word of "Alfa
    // Beta Gama" is skipped. A single word gives its first two letters, and a blank name a
    // question mark. Capitals must work beyond ASCII too.
    const std::pair<QString, QString> cases[] = {
        {"Alfa Beta Gama", "AG"}, {"Omega", "OM"}, {"", "?"}, {"  ", "?"}, {"čáslav", "ČÁ"}};
    for (const auto& [name, initials] : cases) {
        TeamLogo* logo = add_logo({}, name);
        EXPECT_EQ(logo->initials_text(), initials) << name.toStdString();
        EXPECT_EQ(logo->shown_path(), std::nullopt);
    }
    TeamLogo* logo = add_logo({}, "Omega");
    logo->set_logo({}, QString("Sokol Brno"));
    EXPECT_EQ(logo->initials_text(), "SB");
    logo->set_logo({});  // the name stays
    EXPECT_EQ(logo->initials_text(), "SB");
    EXPECT_EQ(logo->size(), QSize(36, 36));
    EXPECT_EQ(add_logo({}, {}, 40)->size(), QSize(40, 40));
}

TEST_F(TeamLogoTest, ShowsInitialsUntilTheLogoArrivesThenTheImage) {
    // The gate keeps the answer back on the server, so the state before arrival can be checked
    // without racing the download.
    test::Gate gate;
    stub::LogoAnswer held;
    held.body = test::encoded_image("PNG", 64, 48);  // left half red, right half blue
    held.content_type = "image/png";
    held.hold = gate.hold();
    server.logos().set("/logos/held.png", held);

    TeamLogo* first = add_logo(qurl("/logos/held.png"), "Omega");
    // Same address as the first logo but another size: the two must share one download and one
    // file, as checked below.
    TeamLogo* second = add_logo(qurl("/logos/held.png"), "Alfa Beta Gama", 40);
    ASSERT_TRUE(gate.wait_arrived());
    test::process_events();
    EXPECT_EQ(first->initials_text(), "OM");
    EXPECT_EQ(second->initials_text(), "AG");
    EXPECT_EQ(first->shown_path(), std::nullopt);

    gate.open();
    ASSERT_TRUE(wait_for_image(first));
    ASSERT_TRUE(wait_for_image(second));
    // The file is named by the SHA-1 of the whole address, server root included, with the
    // extension of the image type.
    const auto file = cache->folder() / (sha1_hex(url("/logos/held.png")) + ".png");
    EXPECT_EQ(first->shown_path(), file);
    EXPECT_EQ(second->shown_path(), file);
    EXPECT_EQ(first->initials_text(), "");
    EXPECT_EQ(server.logos().requests("/logos/held.png"), 1u);
    QPixmap preloaded;
    EXPECT_TRUE(QPixmapCache::find(logo_pixmap_key(file), &preloaded));

    // Drawn inside the padding, aspect kept: 32 × 24 centred in 32 × 32.
    test::process_events();
    const QImage drawn = first->grab().toImage();
    // At one device pixel per unit the 36-pixel widget is sampled at x = 9 and x = 27, on either
    // side of the colour border at 18. The loose limits tell red from blue without relying on
    // exact values after scaling.
    const QColor left = drawn.pixelColor(drawn.width() / 4, drawn.height() / 2);
    const QColor right = drawn.pixelColor(drawn.width() * 3 / 4, drawn.height() / 2);
    EXPECT_GT(left.red(), 180);
    EXPECT_LT(left.blue(), 90);
    EXPECT_GT(right.blue(), 180);
    EXPECT_LT(right.red(), 90);
    // The 32 × 32 area starts at y = 2 and the 24-pixel image is centred in it, so the image
    // starts at y = 2 + 4 = 6 and row 3 is still background.
    const QColor band = drawn.pixelColor(drawn.width() / 2, 3);  // above the image: the background
    EXPECT_EQ(band.rgb(), color(Theme::SURFACE_ALT).rgb());
}

TEST_F(TeamLogoTest, ACachedLogoIsShownAtOnce) {
    ASSERT_TRUE(test::fetch_and_wait(*cache, url("/logos/club.jpg")));
    test::process_events();
    TeamLogo* logo = add_logo(qurl("/logos/club.jpg"), "Omega");
    // Nothing is pumped between creating the logo and this check, so the image must have been set
    // during construction or `show()`.
    ASSERT_TRUE(logo->shown_path());
    EXPECT_EQ(logo->shown_path()->extension(), ".jpg");
}

TEST_F(TeamLogoTest, ALogoOnDiskIsDecodedInTheBackgroundThenShown) {
    ASSERT_TRUE(test::fetch_and_wait(*cache, url("/logos/club.png")));
    test::process_events();
    QPixmapCache::clear();  // as after a restart: the file is there, nothing is decoded
    TeamLogo* logo = add_logo(qurl("/logos/club.png"), "Omega");
    // No events have run since the logo was created, so an image here could only come from
    // decoding inside that call.
    EXPECT_EQ(logo->shown_path(), std::nullopt) << "decoded on the UI thread";
    EXPECT_EQ(logo->initials_text(), "OM");
    ASSERT_TRUE(wait_for_image(logo));
    EXPECT_EQ(server.logos().requests("/logos/club.png"), 1u);
}

// What a list delegate uses: a null pixmap until the logo can be painted, then the signal.
TEST_F(TeamLogoTest, LogoImagesAnnounceEachLogoOnceItCanBePainted) {
    test::LogCapture log;
    // Counts failed conversions by their log line. A failed logo emits no `logo_ready`, so the log
    // is what shows that an attempt has ended.
    const auto conversions = [&] {
        int n = 0;
        for (const auto& line : log.lines()) n += line.find("logo SVG nelze rasterizovat") != std::string::npos;
        return n;
    };
    LogoImages& images = support->images();
    std::vector<QString> ready;
    QObject::connect(&images, &LogoImages::logo_ready, [&](const QString& address) { ready.push_back(address); });
    const QString png = qurl("/logos/club.png"), svg = qurl("/logos/club.svg"), broken = qurl("/logos/broken.svg");
    for (const QString& address : {png, svg, broken}) EXPECT_TRUE(images.pixmap(address).isNull());
    ASSERT_TRUE(test::pump_until([&] { return ready.size() == 2; }, WAIT_BOUND_MS));
    // Compared as sets because the two logos may become ready in either order.
    EXPECT_EQ(std::set<QString>(ready.begin(), ready.end()), (std::set<QString>{png, svg}));
    EXPECT_EQ(images.pixmap(png).size(), QSize(64, 48));
    EXPECT_EQ(images.pixmap(svg).size(), QSize(128, 64));

    // A logo that cannot be had is not asked for again at every paint, only when the list is
    // loaded again.
    ASSERT_TRUE(test::pump_until([&] { return conversions() == 1 && cache->in_flight() == 0; }, WAIT_BOUND_MS));
    test::process_events();
    EXPECT_TRUE(images.pixmap(broken).isNull());
    EXPECT_TRUE(images.pixmap(broken).isNull());
    EXPECT_EQ(cache->in_flight(), 0u);
    images.prefetch({url("/logos/broken.svg")});
    EXPECT_TRUE(test::pump_until([&] { return conversions() == 2; }, WAIT_BOUND_MS));
    EXPECT_EQ(server.logos().requests("/logos/broken.svg"), 1u) << "its SVG is kept and converted again";
    EXPECT_EQ(ready.size(), 2u);
}

TEST_F(TeamLogoTest, AnAddressChangedBeforeItsDownloadEndsNeverShowsTheOldLogo) {
    test::Gate gate;
    stub::LogoAnswer held;
    held.body = test::encoded_image("PNG");
    held.content_type = "image/png";
    held.hold = gate.hold();
    server.logos().set("/logos/old.png", held);

    TeamLogo* logo = add_logo(qurl("/logos/old.png"), "Omega");
    // The old download must have reached the server before the address changes, otherwise there
    // would be no late answer to ignore.
    ASSERT_TRUE(gate.wait_arrived());
    logo->set_logo(qurl("/logos/club.gif"));
    ASSERT_TRUE(wait_for_image(logo));
    const auto gif = cache->folder() / (sha1_hex(url("/logos/club.gif")) + ".gif");
    EXPECT_EQ(logo->shown_path(), gif);

    gate.open();
    // The old answer is now delivered for certain, so the next check really covers a late arrival.
    settle(url("/logos/old.png"));
    EXPECT_EQ(logo->shown_path(), gif);

    logo->set_logo({});  // no logo at all: the initials again
    EXPECT_EQ(logo->shown_path(), std::nullopt);
    EXPECT_EQ(logo->initials_text(), "OM");
}

TEST_F(TeamLogoTest, NoImageCanBeHadAndInitialsStay) {
    test::LogCapture log;
    const std::string cases[] = {"file:///etc/hostname", "/logos/missing.png", "/logos/blob", "/logos/broken.svg",
                                 "/logos/bomb.svg"};
    for (const auto& c : cases) {
        // `rfind` with position 0 tests only the start of the string: a leading slash marks a path
        // on the server, anything else is used as it stands.
        const std::string address = c.rfind("/", 0) == 0 ? url(c) : c;
        TeamLogo* logo = add_logo(QString::fromStdString(address), "Omega");
        settle(address);
        EXPECT_EQ(logo->shown_path(), std::nullopt) << c;
        EXPECT_EQ(logo->initials_text(), "OM") << c;
    }
    EXPECT_TRUE(log.contains("[ZBL] logo SVG nelze rasterizovat: " + url("/logos/broken.svg"))) << log.text();
    EXPECT_EQ(server.count("GET", "/etc/hostname"), 0u);
}

TEST_F(TeamLogoQtSvgTest, QtSvgRasterisesWhenTheCommandIsMissing) {
    TeamLogo* logo = add_logo(qurl("/logos/club.svg"), "Omega");
    ASSERT_TRUE(wait_for_image(logo));
    EXPECT_EQ(logo->shown_path()->extension(), ".png");
    EXPECT_EQ(test::image_size(logo->shown_path()->string()), (std::pair<int, int>{128, 64}));
    // Only the PNG may remain in the folder: after a successful conversion the source SVG is not
    // kept.
    EXPECT_EQ(test::file_names(cache->folder()), std::set<std::string>{logo->shown_path()->filename().string()});
}

TEST(SvgRaster, LargerSideBecomesTheSizeAndBrokenDocumentsGiveNothing) {
    test::TempDir dir;
    // The scale is 128 divided by the larger side: 200 × 100 shrinks by 0.64 to 128 × 64, while 30
    // × 60 grows to 64 × 128.
    const std::pair<std::string, std::pair<int, int>> cases[] = {
        {test::svg_image(200, 100), {128, 64}},
        {test::svg_image(30, 60), {64, 128}},
        {test::svg_image(512, 512), {128, 128}},
    };
    for (const auto& [svg, size] : cases) {
        test::write_file(dir / "in.svg", svg);
        ASSERT_TRUE(rasterize_svg(dir / "in.svg", dir / "out.png", 128));
        EXPECT_EQ(test::image_size((dir / "out.png").string()), size);
    }
    test::write_file(dir / "broken.svg", test::broken_svg());
    EXPECT_FALSE(rasterize_svg(dir / "broken.svg", dir / "broken.png", 128));
    // A failed conversion must not leave an output file that could pass for a finished image.
    EXPECT_FALSE(std::filesystem::exists(dir / "broken.png"));
    EXPECT_FALSE(rasterize_svg(dir / "missing.svg", dir / "missing.png", 128));
}

}  // namespace
}  // namespace zbl::ui
