#pragma once
// The stand-in's club logos: image files made at test time with Qt's image writer (the GIF comes
// from Debian's famfamfam-flag-gif package), and the whole set served by the stand-in's logo route.

#include <string>
#include <vector>

namespace zbl::stub {
class LogoRoute;
}

namespace zbl::test {

// Encodes a two-colour picture of `width` × `height` in the format Qt names ("PNG", "JPEG",
// "WEBP", "BMP"); fails the test when Qt cannot write it.
std::string encoded_image(const char* format, int width = 64, int height = 48);
// A GIF from a Debian package.
std::string gif_image();
// A plain SVG document of that size.
std::string svg_image(int width = 200, int height = 100);
// Looks like SVG (it starts with "<svg") but no renderer can draw it.
std::string broken_svg();

// Width and height of an encoded image, {0, 0} when Qt cannot read it.
std::pair<int, int> image_size(const std::string& path);

// One logo of the stand-in's list: its path on the server, and the extension its cache file ends
// with after the cache stored it.
struct LogoCase {
    std::string name;
    std::string path;
    std::string body;
    std::string content_type;
    std::string cached_extension;
    bool converted;  // the cache holds a PNG made from an SVG
};

// PNG, JPEG, GIF, WebP, BMP, SVG, an SVG behind a .png address, a PNG behind a .svg address and a
// body of unknown type.
std::vector<LogoCase> logo_cases();

// Puts every case of logo_cases() on the route, plus "/logos/broken.svg" (no converter renders
// it), "/logos/huge.png" (16 MiB with a PNG signature), "/logos/just_over.png" (one byte over the
// cache's cap), "/logos/at_cap.png" (exactly the cap) and "/logos/bomb.svg" (an entity bomb).
void serve_logo_set(stub::LogoRoute& route);

}  // namespace zbl::test
