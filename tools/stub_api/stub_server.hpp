#pragma once
// The stand-in association service: a real HTTP(S) server on an ephemeral loopback port, seeded
// from a JSON fixture, that records what it receives and lets a test script faults per route.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace zbl::stub {

class LogoRoute;

// Header names compare without regard to case, as HTTP says.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using HeaderMap = std::multimap<std::string, std::string, CaseInsensitiveLess>;
using ParamList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;  // upper case, as sent
    std::string path;    // relative to /api/v1 (or the server root for static files), no query
    std::string query;   // raw query text without '?'
    ParamList params;    // decoded, in the order sent, repeated names kept
    HeaderMap headers;
    std::string body;

    // First value of a header, or the empty text.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
    // Every value of a query parameter, in order.
    std::vector<std::string> param_values(std::string_view name) const;
    // The body parsed as JSON; nullopt when it is not JSON.
    std::optional<Json> json() const;
};

// One scripted deviation from normal service for a route (method + exact path).
struct FaultRule {
    std::string method;             // "GET", "PUT", ...; empty matches any method
    std::string path;               // relative to /api/v1, exact, e.g. "/matches/7/results"
    int status = 0;                 // 0: answer normally after the delay, with the extra headers
    std::optional<Json> json_body;  // body of a scripted status (JSON)
    std::string text_body;          // raw body when json_body is not set
    std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"X-Auth-Stale", "1"}
    double delay_seconds = 0.0;
    bool drop_connection = false;  // close the socket without an answer
    // Serve the request (a write is stored) but close the socket instead of answering, as when a
    // connection breaks after the server did its work.
    bool drop_after_handling = false;
    int times = 1;  // how many requests it applies to; 0 = every time
    // Run on the server's thread after the delay and before anything else of the rule: a test can
    // hold the answer here until its client reached a chosen point.
    std::function<void(const RecordedRequest&)> before_answer;
    // Answer 200 with a gzip body (Content-Encoding: gzip) that inflates to this many bytes.
    size_t gzip_inflated_bytes = 0;
    // Answer 200 with one body byte per interval, until the client goes away (or ten minutes).
    double trickle_interval_seconds = 0.0;
};

struct StubOptions {
    int port = 0;  // 0: an ephemeral port
    int token_lifetime_seconds = 900;
    bool https = false;  // self-signed certificate made in memory at start
    // Files served from the server root, path -> body (e.g. "/pinotek/version.json"); the content
    // type follows the extension (.json, .html or a trailing "/", .svg, .png).
    std::map<std::string, std::string> static_files;
};

class StubServer {
public:
    explicit StubServer(Json fixture, StubOptions options = {});
    StubServer();  // default fixture, default options
    ~StubServer();
    StubServer(const StubServer&) = delete;
    StubServer& operator=(const StubServer&) = delete;

    // "http://127.0.0.1:<port>/api/v1" (https when so configured)
    std::string base_url() const;
    // "http://127.0.0.1:<port>" + path: for static files outside the API
    std::string root_url(std::string_view path = "") const;
    int port() const;

    // Traffic received so far (static files included), oldest first.
    std::vector<RecordedRequest> requests() const;
    size_t count(std::string_view method, std::string_view path) const;
    void clear_requests();

    void add_fault(FaultRule rule);
    void clear_faults();

    void set_static_file(const std::string& path, std::string body);
    // Club logos outside the API (logo_route.hpp); they win over static files of the same path.
    LogoRoute& logos();

    // Auth controls: make every issued access token (or one) expired; revoke every refresh cookie.
    void expire_access_tokens();
    void expire_access_token(const std::string& token);
    void revoke_refresh_cookies();
    // A restart of the service: every access token and refresh session is forgotten.
    void forget_sessions();
    // The account's password changes on the server, which ends the account's sessions.
    void set_account_password(const std::string& email, const std::string& password);
    // Refresh sessions neither revoked nor forgotten (one per login that was not signed out).
    size_t live_session_count() const;
    // Access tokens currently valid, and the account e-mail and active role id each one acts for.
    size_t active_token_count() const;
    std::optional<std::string> token_account(const std::string& token) const;
    std::optional<Json> token_role_id(const std::string& token) const;

    // Stored results of a match: {"home": [...], "away": [...]} in the API's shape, and its ETag.
    Json match_results(long long match_id) const;
    std::string match_etag(long long match_id) const;
    void set_match_results(long long match_id, const Json& results);  // also makes a new ETag
    void set_match_etag(long long match_id, const std::string& etag);
    void set_match_editable(long long match_id, bool editable);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A fixture file anywhere, parsed; throws std::runtime_error when missing or not a JSON object.
Json load_fixture_file(const std::string& path);
// tests/fixtures/stub/<name>.json, parsed; throws std::runtime_error when missing or invalid.
Json load_fixture(const std::string& name);
// Full path of a file in tests/fixtures/stub.
std::string fixture_path(const std::string& file_name);
// The realistic default data set ("default" fixture).
Json default_fixture();

}  // namespace zbl::stub
