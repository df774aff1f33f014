// Arbitrary response bodies through everything the client reads from an answer: body parsing, the
// error code, the retry rule, the composed message and the redacted log preview.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/request_encoding.hpp"
#include "api/response_body.hpp"
#include "base/console_log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int status = 400 + data[0] % 200;
    std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

    zbl::Json parsed = zbl::parse_response_body(body, zbl::Json::object());
    (void)zbl::error_code_of(parsed);
    (void)zbl::should_retry_after_401(parsed, (data[0] & 1) != 0);
    std::string message = zbl::compose_error_message(status, parsed);
    if (message.rfind("HTTP " + std::to_string(status) + " | ", 0) != 0) std::abort();
    (void)zbl::safe_json_preview(zbl::redact_body(parsed));
    return 0;
}
