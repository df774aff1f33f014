// The logo cache against the stand-in's logo route over loopback HTTP, with real files.
#include "logos/logo_cache.hpp"

#include <gtest/gtest.h>

#include "api/api_client.hpp"
#include "api/auth.hpp"
#include "logos/logo_files.hpp"
#include "logos/logo_test_support.hpp"
#include "stub_api/logo_route.hpp"
#include "stub_api/stub_server.hpp"
#include "support/logo_images.hpp"
#include "support/test_support.hpp"
#ifdef _WIN32
#include "ui/svg_raster.hpp"
#endif

namespace zbl {
namespace {

using test::file_names;

class LogoCacheTest : public testing::Test {
protected:
    void SetUp() override {
        test::serve_logo_set(server.logos());
#ifdef _WIN32
        // Windows has no rsvg-convert: the program converts SVG logos there with Qt Svg alone.
        cache->set_svg_rasterizer(ui::rasterize_svg);
#endif
    }

    // Also used to open a second cache on the same folder, which plays the part of a program
    // restart.
    LogoCacheOptions options() const {
        LogoCacheOptions options;
        options.folder = dir / "logo_cache";
        return options;
    }
    std::string url(const std::string& path) const { return server.root_url(path); }
    // The cache files of one address.
    std::set<std::string> files_of(const std::string& address) const {
        std::set<std::string> names;
        // File names begin with the SHA-1 of the address. Matching on that prefix finds any
        // extension, so a leftover source beside a converted image is noticed.
        const std::string stem = sha1_hex(address);
        for (const auto& name : file_names(cache->folder()))
            if (name.rfind(stem, 0) == 0) names.insert(name);
        return names;
    }

    // The order matters: the cache's initialiser calls options(), which reads dir, so dir must
    // exist first. Destruction runs backwards, so the cache is gone before the server and the
    // folder.
    test::TempDir dir;
    stub::StubServer server;
    std::unique_ptr<LogoCache> cache = std::make_unique<LogoCache>(options());
};

TEST_F(LogoCacheTest, EveryTypeOfTheListEndsAsTheRightFile) {
    for (const auto& logo : test::logo_cases()) {
        SCOPED_TRACE(logo.name);
        const std::string address = url(logo.path);
        LogoPath path = test::fetch_and_wait(*cache, address);
        ASSERT_TRUE(path);
        const std::string expected = sha1_hex(address) + logo.cached_extension;
        EXPECT_EQ(path->filename().string(), expected);
        EXPECT_EQ(files_of(address), std::set<std::string>{expected});  // one file per address
        // Converted logos are checked by size only, since their bytes depend on the renderer. The
        // others must be stored byte for byte.
        if (logo.converted) {
            EXPECT_EQ(test::image_size(path->string()), (std::pair<int, int>{128, 64}));  // 200 × 100, aspect kept
        } else {
            EXPECT_EQ(test::read_file(*path), logo.body);
        }
        // Known now: answered at once, before returning, without another request.
        test::Answers again;
        // A known logo is delivered twice, as the return value and through the callback, and the
        // callback has run by the time the call returns.
        EXPECT_EQ(cache->ensure_logo_cached(address, again.callback()), path);
        EXPECT_EQ(again.size(), 1u);
        // Surrounding whitespace must be trimmed before the address is hashed, or this would look
        // for another file name.
        EXPECT_EQ(cache->cached_logo_path("  " + address + "\n"), path);
        EXPECT_EQ(server.logos().requests(logo.path), 1u);
    }
    // No partly written file may remain once the downloads are done.
    for (const auto& name : file_names(cache->folder())) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST_F(LogoCacheTest, ABodyOfUnknownTypeIsFoundAgainOnlyWithinTheRun) {
    const std::string address = url("/logos/blob");
    LogoPath path = test::fetch_and_wait(*cache, address);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->extension(), ".img");
    EXPECT_EQ(cache->cached_logo_path(address), path);
    // A new cache on the same folder knows only what the disk tells it, and the .img file is not
    // recognised there. The logo is therefore requested a second time.
    LogoCache after_restart(options());
    EXPECT_EQ(after_restart.cached_logo_path(address), std::nullopt);
    EXPECT_TRUE(test::fetch_and_wait(after_restart, address));
    EXPECT_EQ(server.logos().requests("/logos/blob"), 2u);
}

TEST_F(LogoCacheTest, AnUnrenderableSvgKeepsItsSourceAndIsConvertedAgainWithoutADownload) {
    test::LogCapture log;
    const std::string address = url("/logos/broken.svg");
    const std::string line = "[ZBL] logo SVG nelze rasterizovat: " + address;
    const std::string svg = sha1_hex(address) + ".svg";

    // The caller gets no logo, but the downloaded source stays on disk for later attempts.
    EXPECT_EQ(test::fetch_and_wait(*cache, address), std::nullopt);
    EXPECT_EQ(files_of(address), std::set<std::string>{svg});
    EXPECT_TRUE(log.contains(line)) << log.text();

    EXPECT_EQ(test::fetch_and_wait(*cache, address), std::nullopt);
    EXPECT_EQ(files_of(address), std::set<std::string>{svg});
    auto lines = log.lines();
    // One line for each failed attempt shows that the second call really tried the conversion
    // again and did not just repeat a remembered failure.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 2);

    // A renderer that copes turns up: the kept source is converted, still without a download.
    const std::string png = test::encoded_image("PNG", 128, 128);
    // Ignores the source and writes a ready PNG to the target; returning true reports success.
    cache->set_svg_rasterizer([png](const std::filesystem::path&, const std::filesystem::path& target, int) {
        test::write_file(target, png);
        return true;
    });
    LogoPath path = test::fetch_and_wait(*cache, address);
    ASSERT_TRUE(path);
    // After a successful conversion the PNG replaces the source, so the .svg must be gone.
    EXPECT_EQ(files_of(address), std::set<std::string>{sha1_hex(address) + ".png"});
    EXPECT_EQ(server.logos().requests("/logos/broken.svg"), 1u);
}

TEST_F(LogoCacheTest, AddressesThatAreNotHttpAreRefusedAndNoLocalFileIsRead) {
    test::LogCapture log;
    const auto local = dir / "secret.png";
    // A real image at the path, so reading it would succeed and the refusal cannot be mistaken for
    // a missing file.
    test::write_file(local, test::encoded_image("PNG"));
    // Covers a file URL, a bare path, another network scheme, inline data and an http address with
    // a user name and password in it.
    const std::string cases[] = {"file://" + local.string(), local.string(), "ftp://127.0.0.1/logos/club.png",
                                 "data:image/png;base64,iVBORw0KGgo=", "http://user:pw@127.0.0.1/logos/club.png"};
    for (const auto& address : cases) {
        test::Answers answers;
        EXPECT_EQ(cache->ensure_logo_cached(address, answers.callback()), std::nullopt) << address;
        ASSERT_EQ(answers.size(), 1u) << address;  // answered at once
        EXPECT_EQ(answers.wait().front(), std::nullopt);
        EXPECT_TRUE(log.contains("[ZBL] logo download fail: " + address + " (")) << address;
    }
    EXPECT_EQ(cache->in_flight(), 0u);
    EXPECT_TRUE(file_names(cache->folder()).empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LogoCacheTest, AFailedDownloadLeavesNothingAndIsTriedAgain) {
    test::LogCapture log;
    struct Case {
        const char* path;
        const char* reason;
    };
    // Two bodies above the size limit and one HTTP error. Each address is fetched twice and must
    // reach the server twice, because these failures are not remembered.
    const Case cases[] = {
        {"/logos/huge.png", "too large"}, {"/logos/just_over.png", "too large"}, {"/logos/missing.png", "HTTP 404"}};
    for (const auto& c : cases) {
        const std::string address = url(c.path);
        EXPECT_EQ(test::fetch_and_wait(*cache, address), std::nullopt) << c.path;
        EXPECT_TRUE(log.contains("[ZBL] logo download fail: " + address + " (")) << log.text();
        EXPECT_NE(log.text().find(c.reason), std::string::npos) << log.text();
        EXPECT_TRUE(files_of(address).empty()) << c.path;
        EXPECT_EQ(test::fetch_and_wait(*cache, address), std::nullopt);
        EXPECT_EQ(server.count("GET", c.path), 2u) << c.path;
    }
    EXPECT_TRUE(file_names(cache->folder()).empty());
}

// The limit is inclusive: a body of exactly MAX_LOGO_BYTES is kept, while just_over.png in the
// test above is rejected.
TEST_F(LogoCacheTest, ALogoOfExactlyTheCapIsStored) {
    const LogoPath path = test::fetch_and_wait(*cache, url("/logos/at_cap.png"));
    ASSERT_TRUE(path);
    EXPECT_EQ(std::filesystem::file_size(*path), MAX_LOGO_BYTES);
}

// Unlike a failed download, this refusal is remembered for the address. Later calls and prefetches
// answer without a request, and the log keeps its single line.
TEST_F(LogoCacheTest, AnEntityBombIsRefusedLoggedOnceAndNotTriedAgain) {
    test::LogCapture log;
    const std::string address = url("/logos/bomb.svg");
    EXPECT_EQ(test::fetch_and_wait(*cache, address), std::nullopt);
    EXPECT_TRUE(log.contains("[ZBL] logo refused: " + address + " (entities that expand to")) << log.text();
    EXPECT_TRUE(files_of(address).empty()) << "the document is not kept";

    test::Answers again;
    EXPECT_EQ(cache->ensure_logo_cached(address, again.callback()), std::nullopt);
    EXPECT_EQ(again.size(), 1u) << "answered at once, nothing started";
    EXPECT_EQ(again.wait().front(), std::nullopt);
    cache->prefetch_logos({address});
    EXPECT_EQ(cache->in_flight(), 0u);
    EXPECT_EQ(server.logos().requests("/logos/bomb.svg"), 1u);
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
}

TEST_F(LogoCacheTest, ARedirectToAnotherHostIsFollowedWithoutCredentials) {
    // The API session of the same host holds a token and a refresh cookie; the logos never see them.
    ApiClient api(server.base_url());
    login(api, "spravce@sokol-husovice.cz", "Husovice-2026");
    ASSERT_TRUE(api.is_authenticated());

    const std::string target = "http://localhost:" + std::to_string(server.port()) + "/logos/club.png";
    stub::LogoAnswer moved = stub::logo_redirect(target);
    // The redirect tries to set a cookie as well. A Cookie header on either logo request fails the
    // loop below.
    moved.headers.emplace_back("Set-Cookie", "tracker=1; Path=/");
    server.logos().set("/logos/moved", moved);

    LogoPath path = test::fetch_and_wait(*cache, url("/logos/moved"));
    ASSERT_TRUE(path);
    // Relies on the first entry of logo_cases() being the body served at /logos/club.png.
    EXPECT_EQ(test::read_file(*path), test::logo_cases().front().body);
    EXPECT_EQ(server.logos().requests("/logos/club.png"), 1u);
    for (const auto& request : server.requests()) {
        // The login requests are in the same list and are left out of the check.
        if (request.path.rfind("/logos/", 0) != 0) continue;
        EXPECT_FALSE(request.has_header("Authorization")) << request.path;
        EXPECT_FALSE(request.has_header("Cookie")) << request.path;
    }
}

TEST_F(LogoCacheTest, ARedirectToAnotherSchemeIsRefused) {
    test::LogCapture log;
    const auto local = dir / "secret.png";
    test::write_file(local, test::encoded_image("PNG"));
    // The target exists and is a valid image, so only the refused scheme can stop it. The log
    // names the address that was asked for.
    server.logos().set("/logos/to-file", stub::logo_redirect("file://" + local.string()));
    EXPECT_EQ(test::fetch_and_wait(*cache, url("/logos/to-file")), std::nullopt);
    EXPECT_TRUE(log.contains("[ZBL] logo download fail: " + url("/logos/to-file"))) << log.text();
    EXPECT_TRUE(file_names(cache->folder()).empty());
}

TEST_F(LogoCacheTest, ARememberedFileThatWentIsForgottenAndFetchedAgain) {
    const std::string address = url("/logos/club.gif");
    LogoPath path = test::fetch_and_wait(*cache, address);
    ASSERT_TRUE(path);
    std::filesystem::remove(*path);
    // The lookup must check that the remembered file still exists. The next fetch restores it
    // under the same path at the cost of a second request.
    EXPECT_EQ(cache->cached_logo_path(address), std::nullopt);
    EXPECT_EQ(test::fetch_and_wait(*cache, address), path);
    EXPECT_EQ(server.logos().requests("/logos/club.gif"), 2u);
}

TEST_F(LogoCacheTest, EmptyAddressesAreAnsweredAtOnce) {
    // Whitespace alone counts as empty. The callback still runs exactly once, before the call
    // returns, so a caller is never left waiting.
    for (const std::string address : {"", "   ", "\t\n"}) {
        test::Answers answers;
        EXPECT_EQ(cache->ensure_logo_cached(address, answers.callback()), std::nullopt);
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(cache->cached_logo_path(address), std::nullopt);
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace zbl
