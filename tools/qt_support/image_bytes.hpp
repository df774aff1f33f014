#pragma once
// Pictures made at test and screenshot time, encoded as a server would serve them.

#include <string>

class QImage;

namespace zbl {

// `image` encoded in the format Qt names ("PNG", "JPEG", "WEBP", "BMP"); empty when Qt cannot
// write that format.
std::string encoded_bytes(const QImage& image, const char* format = "PNG");

}  // namespace zbl
