#pragma once
// Opening an address in the user's default web browser.

#include <string>

namespace zbl {

// Asks the system to open an http(s) address; returns whether the browser could be started.
// Other schemes (file:, javascript:, ...) and text with control characters are refused.
bool open_in_browser(const std::string& url);

// The check open_in_browser applies before starting anything.
bool is_browser_url(const std::string& url);

}  // namespace zbl
