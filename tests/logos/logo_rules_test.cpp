// The logo cache's pure rules: type detection, address check, file names, lookup, initials and
// the conversion chain's order.
#include <gtest/gtest.h>

#include <fstream>

#include "logos/logo_download.hpp"
#include "logos/logo_files.hpp"
#include "logos/logo_raster.hpp"
#include "presentation/logo_slot.hpp"
#include "logos/logo_test_support.hpp"
#include "logos/logo_type.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

using namespace std::string_literals;

const std::string PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

struct TypeCase {
    const char* name;
    std::string body;
    std::string content_type;
    std::string url;
    std::string expected;
};

TEST(LogoType, MagicBytesThenContentTypeThenAddress) {
    const TypeCase cases[] = {
        {"png signature", PNG_SIGNATURE + "rest", "", "", ".png"},
        {"jpeg", "\xFF\xD8\xFF\xE0", "", "", ".jpg"},
        {"gif87a", "GIF87a...", "", "", ".gif"},
        {"gif89a", "GIF89a...", "", "", ".gif"},
        {"bmp", "BM\x36\x00", "", "", ".bmp"},
        {"webp", "RIFF\x24\x00\x00\x00WEBPVP8 "s, "", "", ".webp"},
        {"riff without webp", "RIFF\x24\x00\x00\x00WAVEfmt "s, "", "", ".img"},
        {"webp past the first 16 bytes", "RIFF\x24\x00\x00\x00WAVEfmt WEBP"s, "", "", ".img"},
        {"svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "", "", ".svg"},
        {"svg upper case after blanks", "\n\t  <SVG width='1'/>", "", "", ".svg"},
        {"xml prolog with svg", "<?xml version='1.0'?>\n<svg/>", "", "", ".svg"},
        {"xml without svg", "<?xml version='1.0'?>\n<html/>", "", "", ".img"},
        {"png signature after blanks", "  " + PNG_SIGNATURE, "", "", ".png"},
        {"magic wins over the address", PNG_SIGNATURE, "", "https://x.cz/logo.svg", ".png"},
        {"magic wins over content type", PNG_SIGNATURE, "image/svg+xml", "", ".png"},
        {"content type with parameters", "????", " Image/JPEG ; charset=x", "", ".jpg"},
        {"content type image/jpg", "????", "image/jpg", "", ".jpg"},
        {"content type image/svg", "????", "image/svg", "", ".svg"},
        {"content type wins over the address", "????", "image/webp", "https://x.cz/a.png", ".webp"},
        {"unknown content type, address", "????", "application/octet-stream", "https://x.cz/a/Logo.JPEG", ".jpeg"},
        {"address query ignored", "????", "", "https://x.cz/logo.gif?v=2.png", ".gif"},
        {"address with unknown extension", "????", "", "https://x.cz/logo.tiff", ".img"},
        {"address dot in a folder only", "????", "", "https://x.cz/v1.2/logo", ".img"},
        {"empty body, address", "", "", "https://x.cz/a.bmp", ".bmp"},
        {"nothing known", "????", "text/html", "https://x.cz/logo", ".img"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_logo_extension(c.body, c.content_type, c.url), c.expected) << c.name;
    }
    EXPECT_EQ(extension_from_magic(""), std::nullopt);
}

TEST(LogoType, SvgFileByNameOrFirstBytes) {
    test::TempDir dir;
    test::write_file(dir / "a.SVG", "not even xml");
    test::write_file(dir / "b.img", "  <svg/>");
    test::write_file(dir / "c.img", std::string(300, ' ') + "<svg/>");  // past the first 256 bytes
    test::write_file(dir / "d.png", PNG_SIGNATURE);
    EXPECT_TRUE(is_svg_file(dir / "a.SVG"));
    EXPECT_TRUE(is_svg_file(dir / "b.img"));
    EXPECT_FALSE(is_svg_file(dir / "c.img"));
    EXPECT_FALSE(is_svg_file(dir / "d.png"));
    EXPECT_FALSE(is_svg_file(dir / "missing.img"));
}

TEST(LogoAddress, OnlyHttpAndHttpsWithAHostAndNoCredentials) {
    const std::pair<const char*, bool> cases[] = {
        {"https://logos.zbl.cz/club/7.png", true},
        {"HTTP://logos.zbl.cz/7.svg?v=1", true},
        {"http://127.0.0.1:8000/logos/a", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"C:\\logo.png", false},
        {"ftp://logos.zbl.cz/a.png", false},
        {"data:image/png;base64,iVBORw0KGgo=", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://user:secret@logos.zbl.cz/a.png", false},
        {"https://logos.zbl.cz/a b.png", false},
        {"https://logos.zbl.cz/a\n.png", false},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(is_logo_url(url), expected) << url;
}

TEST(LogoFiles, NamesAreTheSha1OfTheAddressPlusExtension) {
    EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    LogoFiles files("/cache");
    EXPECT_EQ(files.file_for("abc", ".png"),
              std::filesystem::path("/cache/a9993e364706816aba3e25717850c26c9cd0d89d.png"));
    EXPECT_EQ(part_path(files.file_for("abc", ".svg")).filename().string(),
              "a9993e364706816aba3e25717850c26c9cd0d89d.svg.part");
}

TEST(LogoFiles, LookupPrefersTheRememberedPathAndForgetsAGoneOne) {
    test::TempDir dir;
    LogoFiles files(dir.path());
    const std::string url = "https://x.cz/a";
    EXPECT_EQ(files.lookup(url), std::nullopt);

    // Raster files are found in extension order; empty ones and SVG sources never.
    test::write_file(files.file_for(url, ".png"), "");
    test::write_file(files.file_for(url, ".svg"), "<svg/>");
    test::write_file(files.file_for(url, ".gif"), "GIF89a");
    test::write_file(files.file_for(url, ".jpg"), "\xFF\xD8\xFF");
    EXPECT_EQ(files.lookup(url), files.file_for(url, ".jpg"));

    // An ".img" is handed out only through the remembered paths.
    const auto img = files.store(url, ".img", "blob");
    files.remember(url, img);
    EXPECT_EQ(files.lookup(url), img);
    std::filesystem::remove(img);
    EXPECT_EQ(files.lookup(url), files.file_for(url, ".jpg"));
    EXPECT_EQ(files.svg_source(url), files.file_for(url, ".svg"));
}

TEST(LogoFiles, StoreReplacesThroughAPartFileAndRemoveOthersKeepsOne) {
    test::TempDir dir;
    LogoFiles files(dir.path());
    const std::string url = "https://x.cz/a";
    test::write_file(files.file_for(url, ".png"), "old");
    const auto png = files.store(url, ".png", "new");
    EXPECT_EQ(test::read_file(png), "new");
    EXPECT_FALSE(std::filesystem::exists(part_path(png)));
    test::write_file(files.file_for(url, ".svg"), "<svg/>");
    test::write_file(files.file_for(url, ".img"), "x");
    test::write_file(files.file_for("https://other", ".svg"), "<svg/>");
    files.remove_others(url, png);
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_FALSE(std::filesystem::exists(files.file_for(url, ".svg")));
    EXPECT_FALSE(std::filesystem::exists(files.file_for(url, ".img")));
    EXPECT_TRUE(std::filesystem::exists(files.file_for("https://other", ".svg")));
}

TEST(LogoInitials, FirstAndLastWordOrTwoLettersOfOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"Alfa Beta Gama", "AG"},
        {"Omega", "OM"},
        {"", "?"},
        {"  \t ", "?"},
        {"o", "O"},
        {"kk Šumperk", "KŠ"},
        {"čáslav", "ČÁ"},
        {"  Sokol   Husovice B ", "SB"},
        {"TJ\u00A0Lokomotiva", "TL"},
        {"TJ\tLokomotiva\nBrno", "TB"},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(team_initials(name), initials) << name;
}

// Writes the bytes to `target` and reports success, recording that it ran.
SvgRasterizer writing_rasterizer(std::vector<std::string>& calls, std::string bytes) {
    return [&calls, bytes](const std::filesystem::path&, const std::filesystem::path& target, int size) {
        calls.push_back("in-process " + std::to_string(size));
        test::write_file(target, bytes);
        return true;
    };
}

TEST(LogoConversionChain, FallsBackToTheInProcessRendererWhenTheCommandFails) {
#ifdef _WIN32
    GTEST_SKIP() << "the failing command is /bin/false";
#endif
    test::TempDir dir;
    test::LogCapture log;
    test::write_file(dir / "a.svg", "<svg/>");
    std::vector<std::string> calls;
    ConversionChain chain;
    chain.find_external = [] { return std::optional<std::filesystem::path>("/bin/false"); };
    chain.in_process = writing_rasterizer(calls, "PNG!");
    test::write_file(dir / "a.png", "stale");
    EXPECT_EQ(convert_svg_to_png(dir / "a.svg", dir / "a.png", chain).png, dir / "a.png");
    EXPECT_EQ(calls, std::vector<std::string>{"in-process 128"});
    EXPECT_EQ(test::read_file(dir / "a.png"), "PNG!");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png.part"));
    EXPECT_TRUE(log.contains("[ZBL] rsvg-convert fail: exit code 1")) << log.text();
}

TEST(LogoConversionChain, ADocumentThatBreaksABoundReachesNoFurtherConverter) {
#ifdef _WIN32
    GTEST_SKIP() << "the converters are /bin/true and a shell script";
#endif
    test::TempDir dir;
    test::LogCapture log;
    test::write_file(dir / "bomb.svg", test::entity_bomb_svg(10'000, 1000));
    test::write_file(dir / "a.svg", "<svg/>");
    test::write_file(dir / "crash", "#!/bin/sh\nkill -SEGV $$\n");
    std::filesystem::permissions(dir / "crash", std::filesystem::perms::owner_all);
    std::vector<std::string> calls;
    struct Case {
        const char* name;
        std::filesystem::path source;
        std::optional<std::filesystem::path> command;
        const char* why;
    };
    const Case cases[] = {
        {"entities, before any converter", dir / "bomb.svg", std::filesystem::path("/bin/true"), "entities"},
        {"a converter that crashes", dir / "a.svg", dir / "crash", "rsvg-convert: ended by signal"},
    };
    for (const auto& c : cases) {
        ConversionChain chain;
        chain.find_external = [command = c.command] { return command; };
        chain.in_process = writing_rasterizer(calls, "PNG!");
        const Conversion result = convert_svg_to_png(c.source, dir / "a.png", chain);
        EXPECT_EQ(result.png, std::nullopt) << c.name;
        EXPECT_NE(result.refused.find(c.why), std::string::npos) << c.name << ": " << result.refused;
        EXPECT_TRUE(std::filesystem::exists(c.source)) << c.name;
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png.part"));
}

TEST(LogoConversionChain, NothingWhenEveryConverterFailsOrTheSourceIsMissing) {
    test::TempDir dir;
    test::write_file(dir / "a.svg", "<svg/>");
    std::vector<std::string> calls;
    ConversionChain chain;
    chain.find_external = [] { return std::nullopt; };
    chain.in_process = writing_rasterizer(calls, "");  // an empty file is no success
    EXPECT_EQ(convert_svg_to_png(dir / "a.svg", dir / "a.png", chain).png, std::nullopt);
    EXPECT_EQ(convert_svg_to_png(dir / "missing.svg", dir / "b.png", chain).png, std::nullopt);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir / "a.svg"));  // the source stays for the next try
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png.part"));
}

}  // namespace
}  // namespace zbl
