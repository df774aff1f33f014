#pragma once
// Starting the program when the user signs in to Windows: one string value under the current
// user's Run key. Elsewhere there is nothing to do.

#include <string>

namespace zbl {

inline constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Whether this system has the per-user Run key (Windows only).
bool can_autostart();

// Switches autostart on or off. Returns true when it acted, false where autostart does not exist.
// Switching on throws std::system_error when the Run key cannot be opened or written; switching
// off never fails (a missing key or value is fine).
bool set_autostart(bool enabled);

// The full path of the running program, in double quotes.
std::string resolve_launch_command();

}  // namespace zbl
