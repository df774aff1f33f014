#pragma once
// How the client writes a request: URL joining, query encoding, log redaction, idempotency keys.

#include <string>
#include <string_view>

#include "api/api_client.hpp"

namespace zbl {

// The base URL without any trailing "/".
std::string strip_trailing_slashes(std::string_view url);

// base + path with exactly one "/" between them.
std::string join_url(std::string_view base, std::string_view path);

// "a=1&sort=date&sort=time&flag=True": lists repeat the name, absent values are left out.
std::string encode_query(const QueryParams& params);

// A copy of a top-level object with password- and token-like values replaced by "***".
Json redact_body(const Json& body);

// A random UUID version 4, 36 characters, lower-case hexadecimal with hyphens.
std::string new_idempotency_key();

}  // namespace zbl
