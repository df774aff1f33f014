#pragma once
// One logo fetched over HTTP(S): no credentials of any kind, a size cap of its own.

#include <cstddef>
#include <string>
#include <string_view>

#include "api/http_client.hpp"

namespace zbl {

// Club logos are a few kilobytes; anything past this is refused while it arrives.
inline constexpr size_t MAX_LOGO_BYTES = size_t{4} << 20;  // 4 MiB

// An absolute http or https address with a host and without user name or password. Anything
// else (file:, data:, a bare path, ...) is never fetched, so no local file is ever read.
bool is_logo_url(std::string_view url);

struct LogoBody {
    std::string bytes;
    std::string content_type;  // as sent, empty when absent
};

// GETs the logo: no Authorization, no cookies of the API session (the client is the cache's
// own), redirects only to http(s) and never from https down to http, the body capped at
// `max_bytes`. Throws std::runtime_error (TransportError for the transport) on a refused
// address, a failed transfer or an HTTP error status.
LogoBody fetch_logo(HttpClient& client, const std::string& url, size_t max_bytes = MAX_LOGO_BYTES);

}  // namespace zbl
