#pragma once
// The one door to the association's REST API: the request envelope, token refresh, typed failures.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "api/http_client.hpp"
#include "base/json.hpp"
#include "base/wall_clock.hpp"

namespace zbl {

inline constexpr int DEFAULT_EXPIRES_IN = 900;
inline constexpr int REFRESH_SKEW_SECONDS = 60;
inline constexpr int ERROR_JWT_INVALID = 1012;
inline constexpr int ERROR_JWT_MISSING = 1013;
inline constexpr int ERROR_REFRESH_TOKEN_INVALID = 1018;

class ApiError : public std::runtime_error {
public:
    explicit ApiError(const std::string& message, std::optional<int> status_code = std::nullopt,
                      Json details = Json::object(), TransportKind transport_kind = TransportKind::none)
        : std::runtime_error(message),
          status_code(status_code),
          details(std::move(details)),
          transport_kind(transport_kind) {}
    std::string message() const { return what(); }

    std::optional<int> status_code;  // nullopt for failures that never reached HTTP
    Json details;                    // the parsed error body; {} when none
    TransportKind transport_kind;    // none when an HTTP answer was received
};

// The user is not signed in, or the sign-in is no longer valid.
class AuthenticationError : public ApiError {
public:
    using ApiError::ApiError;
};

// Renewing the access token failed for a passing reason (a network failure, a 5xx): the sign-in
// is kept and the next call tries the refresh again. Status, details and kind are the refresh's.
class TokenRefreshError : public ApiError {
public:
    using ApiError::ApiError;
};

// Whether a failed refresh was rejected by the server: 401 or 403, or an error code that means the
// session is gone. Anything else is a passing failure.
bool is_refresh_rejection(const ApiError& failure);

struct ApiResponse {
    Json data;                        // parsed body; null for 204 or an empty body
    std::optional<std::string> etag;  // the ETag header
    int status_code = 0;
    HttpHeaders headers;
};

// One query parameter value: absent (not sent), a boolean ("True"/"False"), a number, a text, or a
// list (one parameter per element, in order).
using QueryValue = std::variant<std::monostate, bool, long long, double, std::string, std::vector<std::string>>;
using QueryParams = std::vector<std::pair<std::string, QueryValue>>;

// The named options of a request. Verb helpers fill in their own defaults where a field is unset.
struct RequestOptions {
    bool auth_required = true;
    std::optional<std::string> if_match;
    std::optional<bool> idempotent;  // unset: the verb's default (PUT and DELETE true, else false)
    std::optional<std::string> idempotency_key;
    bool skip_token_refresh = false;
    HttpHeaders headers;
    QueryParams params;
    std::optional<Json> json;  // the body; present (even null or {}) means a JSON body is sent
    // A body written as JSON text already, sent and logged as it is (so it must hold no secret);
    // used when `json` is absent.
    std::optional<std::string> json_text;
};

class ApiClient {
public:
    // `base_url` defaults to the configured API base URL; trailing slashes are dropped. The clock
    // decides token expiry (tests pass their own to step over expiry exactly); it must outlive
    // the client.
    explicit ApiClient(std::optional<std::string> base_url = std::nullopt, WallClock& clock = system_wall_clock());
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    const std::string& base_url() const { return base_url_; }

    std::optional<std::string> access_token() const;
    double expires_at() const;
    bool is_authenticated() const;
    double seconds_until_expiry() const;

    // Stores a token; `expires_in` (number or numeric text) falls back to DEFAULT_EXPIRES_IN.
    void set_access_token(const std::string& token, const Json& expires_in = nullptr);
    // Drops token, expiry, stale flag and every cookie.
    void clear_auth();
    // Marks a login under way for its lifetime: a refresh rejected meanwhile leaves the
    // authentication to the login instead of clearing it.
    class SignInScope {
    public:
        explicit SignInScope(ApiClient& client);
        ~SignInScope();
        SignInScope(const SignInScope&) = delete;
        SignInScope& operator=(const SignInScope&) = delete;

    private:
        ApiClient& client_;
    };
    bool has_cookies() const;

    // Connect and read time-outs and the total deadline of every later request (REQUEST_TIMEOUT
    // and TOTAL_DEADLINE by default).
    void set_timeouts(HttpTimeouts timeouts);

    // Called once on the UI thread: from then on a request started on this thread throws
    // std::logic_error (and logs it) instead of blocking the window. Safe from any thread.
    void forbid_requests_on_this_thread();

    // Refreshes when forced, stale or within REFRESH_SKEW_SECONDS of expiry; true when it refreshed.
    bool ensure_fresh_token(bool force = false);

    // The envelope. Always returns the full response; the verb helpers return just the body.
    // Only redirects within the base URL's origin are followed; answers are capped at
    // MAX_RESPONSE_BYTES. A refresh that fails for a passing reason raises TokenRefreshError;
    // one the server rejects clears the sign-in it was made for (not a newer one) and ends in
    // AuthenticationError.
    ApiResponse request(std::string_view method, std::string_view path, RequestOptions options = {});

    Json get(std::string_view path, QueryParams params = {}, RequestOptions options = {});
    Json post(std::string_view path, Json json_body = Json::object(), RequestOptions options = {});
    Json put(std::string_view path, Json json_body, RequestOptions options = {});
    Json del(std::string_view path, QueryParams params = {}, RequestOptions options = {});

private:
    struct Impl;
    std::string base_url_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zbl
