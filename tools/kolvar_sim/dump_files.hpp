#pragma once
// The console's two dumps vyst_a.csv and vyst_b.csv: one line per player,
// "reg,throw count,throw 1,throw 2,..." padded to the match's length, rewritten in turn.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "match_play.hpp"
#include "utf8_names.hpp"

namespace zbl::kolvar {

// How a position that is not thrown yet is written.
enum class Padding { Empty, Dash };

// The dump text (CR LF line ends, as the console writes on Windows).
std::string dump_text(const std::vector<PlayerLine>& lines, int positions, Padding padding);

enum class WriteMode {
    Whole,        // the whole text, then closed
    HalfWritten,  // cut in the middle of a line and left so
    HeldOpen,     // half, a pause with the file open, then the rest
};

using Sleeper = std::function<void(double seconds)>;

// Writes the dumps alternately, A first, as a console that double-buffers.
class DumpWriter {
public:
    explicit DumpWriter(std::filesystem::path folder);

    // Writes to the file whose turn it is and returns its path.
    std::filesystem::path write(const std::string& text, WriteMode mode = WriteMode::Whole, double hold_seconds = 0,
                                const Sleeper& sleep = {});
    std::filesystem::path path_a() const { return folder_ / "vyst_a.csv"; }
    std::filesystem::path path_b() const { return folder_ / "vyst_b.csv"; }

private:
    std::filesystem::path folder_;
    bool next_is_a_ = true;
};

}  // namespace zbl::kolvar
