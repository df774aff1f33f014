#pragma once
// The lines of a file read in pieces, so that no file is ever held whole: a line that fits in
// `max_line` bytes comes whole; a longer one comes as several pieces, in order.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace zbl {

class LineStream {
public:
    struct Piece {
        std::string_view text;   // without its line feed; valid until the next call
        bool first = true;       // begins a line
        bool last = true;        // ends it
        bool terminated = true;  // with `last`: a line feed ended it (not the end of the range)
    };

    // The lines of `reader`'s file from `begin` up to `end` (exclusive), which must outlive this.
    LineStream(FileChunkReader& reader, std::uintmax_t begin, std::uintmax_t end, size_t max_line = 64 * 1024);

    // The next piece; false after the last. Throws std::system_error when a read fails.
    bool next(Piece& piece);

private:
    bool fill();

    FileChunkReader& reader_;
    std::uintmax_t offset_;
    const std::uintmax_t end_;
    const size_t max_line_;
    std::string buffer_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool in_long_line_ = false;
};

}  // namespace zbl
