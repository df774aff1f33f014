#pragma once
// The console's players file hraci.dtb: two clubs (home, then away), a team under each, and the
// team's players as "registration number - name".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zbl::kolvar {

struct ConsolePlayer {
    std::string reg;  // as written, possibly empty
    std::string name;
    bool is_home = true;
};

struct PlayersFile {
    std::string home_club, home_team, away_club, away_team;
    std::vector<ConsolePlayer> players;  // home players first, in file order
    std::string encoding;                // "utf-8" or "cp1250", as detected
};

// Text of the file: strict UTF-8 when the bytes are valid UTF-8, else Windows-1250.
std::string decode_players_text(std::string_view bytes, std::string& encoding);

// Parses the layout; lines it does not understand are ignored. Throws std::runtime_error when the
// text names no club at all.
PlayersFile parse_players_file(std::string_view text);

// Reads and parses a file; throws std::runtime_error when it cannot be read.
PlayersFile read_players_file(const std::filesystem::path& path);

}  // namespace zbl::kolvar
