#pragma once
// How the client reads an answer: body parsing, the API's error body, the 401 retry rule.

#include <string>
#include <string_view>

#include "base/json.hpp"

namespace zbl {

// JSON of a body; text that is not JSON becomes {"raw": text}. An empty body gives `if_empty`.
Json parse_response_body(std::string_view text, Json if_empty);

// `error_code`, else `code`, of an error body object: a whole number when it is one, else as it
// was; null when the body is not an object or has neither.
Json error_code_of(const Json& body);

// "HTTP 422 | E_VALID | Chybná data | validace: name=povinné, krátké"
std::string compose_error_message(int status, const Json& body);

// Whether a 401 with this body may be repeated after a token refresh.
bool should_retry_after_401(const Json& body, bool jar_has_cookies);

}  // namespace zbl
