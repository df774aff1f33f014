#pragma once
// Blocking HTTP(S) over libcurl, safe to call from many threads at once: a small pool of easy
// handles (each keeps its own connections alive), DNS shared between them, and one cookie jar.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zbl {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using HttpHeaders = std::map<std::string, std::string, CaseInsensitiveLess>;

struct HttpRequest {
    std::string method = "GET";  // upper case
    std::string url;             // with the query already encoded
    HttpHeaders headers;
    std::optional<std::string> body;
};

struct HttpResult {
    int status = 0;
    HttpHeaders headers;  // of the final response; repeated names joined with ", "
    std::string body;
};

// The request never got an HTTP answer. The text names the kind of failure in plain words
// ("failed to resolve", "connection refused", "timed out", "certificate", ...).
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpTimeouts {
    std::chrono::seconds connect{30};
    // Longest stretch without a received byte before the transfer is given up.
    std::chrono::seconds read{30};
};

class HttpClient {
public:
    explicit HttpClient(HttpTimeouts timeouts = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends one request; TLS is verified and redirects are followed. Throws TransportError.
    HttpResult perform(const HttpRequest& request);

    void set_timeouts(HttpTimeouts timeouts);

    bool has_cookies() const;
    void clear_cookies();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zbl
