#pragma once
// Blocking HTTP(S) over libcurl, safe to call from many threads at once: a small pool of easy
// handles (each keeps its own connections alive), DNS shared between them, and one cookie jar.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zbl {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using HttpHeaders = std::map<std::string, std::string, CaseInsensitiveLess>;

// Largest decoded answer a request accepts unless it sets its own cap: API answers and the update
// manifest are a few kilobytes, so this only stops a runaway or hostile (gzip bomb) answer.
inline constexpr size_t MAX_RESPONSE_BYTES = size_t{8} << 20;  // 8 MiB
inline constexpr int MAX_REDIRECTS = 10;

// Which redirects a request follows. Redirects are checked hop by hop before anything is sent.
enum class RedirectPolicy {
    // Only to the same scheme, host and port as the request: for requests that carry credentials.
    same_origin,
    // To any http(s) address, but never from https to http: for requests without credentials.
    no_downgrade,
};

struct HttpRequest {
    std::string method = "GET";  // upper case
    std::string url;             // with the query already encoded
    HttpHeaders headers;
    std::optional<std::string> body;
    RedirectPolicy redirects = RedirectPolicy::no_downgrade;
    size_t max_body_bytes = MAX_RESPONSE_BYTES;  // decoded body, per answer
};

struct HttpResult {
    int status = 0;
    HttpHeaders headers;  // of the final response; repeated names joined with ", "
    std::string body;
};

// Why a request got no usable HTTP answer. Crosses every layer up to the UI, which picks its
// message by kind, never by searching the text.
enum class TransportKind {
    none,              // not a transport failure (an HTTP answer was received)
    resolve,           // the host name did not resolve
    connect,           // refused, unreachable, reset before an answer
    timeout,           // connect, read or total deadline passed
    tls,               // certificate or handshake failure
    aborted,           // stopped on request (the task's stop token)
    too_large,         // the decoded answer exceeded its cap
    redirect_refused,  // a redirect that would leave the allowed origin or drop to http
    other,
};
std::string_view to_string(TransportKind kind);

// The request never got an HTTP answer. The text names the kind of failure in plain words
// ("failed to resolve", "connection refused", "timed out", "certificate", ...).
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const std::string& message, TransportKind kind = TransportKind::other)
        : std::runtime_error(message), kind(kind) {}
    TransportKind kind;
};

// Longest time one call may take, redirects included, however steadily the server trickles.
inline constexpr std::chrono::seconds TOTAL_DEADLINE{60};

struct HttpTimeouts {
    std::chrono::seconds connect{30};
    // Longest stretch without a received byte before the transfer is given up.
    std::chrono::seconds read{30};
    // The whole call, every redirect hop included: one deadline from its start.
    std::chrono::milliseconds total{TOTAL_DEADLINE};
};

class HttpClient {
public:
    explicit HttpClient(HttpTimeouts timeouts = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends one request; TLS is verified and redirects are followed as the request's policy allows.
    // The calling thread's stop token (base/cancellation.hpp) is checked before the transfer and
    // while it runs; a stop ends it with kind `aborted`. Throws TransportError.
    HttpResult perform(const HttpRequest& request);

    void set_timeouts(HttpTimeouts timeouts);

    bool has_cookies() const;
    void clear_cookies();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zbl
