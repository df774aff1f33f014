#include "api/api_client.hpp"

#include <cmath>
#include <cstdint>
#include <exception>

#include "api/auth.hpp"
#include "api/request_encoding.hpp"
#include "api/response_body.hpp"
#include "config/config.hpp"
#include "base/console_log.hpp"
#include "base/text.hpp"

namespace zbl {

namespace {

// Redirects refused and oversized answers are not network failures: they get words of their own.
std::string transport_message(const TransportError& failure) {
    switch (failure.kind) {
        case TransportKind::redirect_refused:
            return "Server přesměroval požadavek na jinou adresu; z bezpečnostních důvodů nebyl odeslán.";
        case TransportKind::too_large: return "Odpověď serveru je nečekaně velká, a proto nebyla přijata.";
        default: return std::string("Síťová chyba: ") + failure.what();
    }
}

bool is_stale_marker(const HttpHeaders& headers) {
    auto it = headers.find("X-Auth-Stale");
    if (it == headers.end()) return false;
    std::string value = to_lower_ascii(trim(it->second));
    return value == "1" || value == "true" || value == "yes";
}

// What stays the same between the first attempt of a call and its one repeat after a 401.
struct PreparedCall {
    std::string method;
    std::string url;         // without the query, as every log line shows it
    std::string full_url;    // with the query
    RequestOptions options;  // headers already completed (Accept, Content-Type, If-Match, key)
    std::optional<std::string> body_text;
};

}  // namespace

struct ApiClient::Impl {
    struct TokenState {
        std::optional<std::string> token;
        double expires_at = 0.0;
        bool stale = false;
        // Counts every change of the sign-in, so a late failure can tell whether it still owns it.
        std::uint64_t generation = 0;
    };

    Impl(ApiClient& owner, WallClock& clock) : owner(owner), clock(clock) {}

    ApiClient& owner;
    WallClock& clock;
    HttpClient http;
    std::atomic<std::thread::id> forbidden_thread{};

    mutable std::mutex state_mutex;  // guards `state` and `sign_ins` as one unit
    TokenState state;
    int sign_ins = 0;  // logins under way: their answer may already have put a cookie in the jar

    std::mutex refresh_mutex;  // one refresh at a time; never taken twice by one thread
    // Refreshes finished so far, and how the last one failed (null after a success; written under
    // refresh_mutex). A call that waited for the lock while a refresh failed shares that outcome
    // instead of queueing one more attempt against a server that does not answer.
    std::atomic<std::uint64_t> refresh_runs{0};
    std::exception_ptr last_refresh_failure;

    TokenState snapshot() const {
        std::lock_guard lock(state_mutex);
        return state;
    }

    bool fresh_enough(const TokenState& s) const {
        return s.token && !s.token->empty() && s.expires_at - clock.now() > REFRESH_SKEW_SECONDS;
    }

    void mark_stale() {
        std::lock_guard lock(state_mutex);
        state.stale = true;
    }

    // Token, expiry, stale flag and cookies, all under the state lock; nothing when the sign-in
    // changed since `generation` was read or a login is under way (a login meanwhile keeps its
    // authentication, including the cookie its answer stored before it took the token).
    bool clear_auth_if(std::optional<std::uint64_t> generation) {
        std::lock_guard lock(state_mutex);
        if (generation && (state.generation != *generation || sign_ins > 0)) return false;
        state = TokenState{std::nullopt, 0.0, false, state.generation + 1};
        try {
            http.clear_cookies();
        } catch (...) {
            // Dropping cookies is best effort.
        }
        return true;
    }

    void run_locked_refresh();
    void refresh_or_classify();
    bool refresh_failed_since(std::uint64_t seen_runs) const {
        return refresh_runs.load() != seen_runs && last_refresh_failure != nullptr;
    }

    ApiResponse send(const PreparedCall& call, bool repeated);
    bool refresh_after_401(const std::string& failed_token);
    static ApiResponse parse(const PreparedCall& call, HttpResult& result);
};

ApiClient::ApiClient(std::optional<std::string> base_url, WallClock& clock)
    : base_url_(strip_trailing_slashes(base_url && !base_url->empty() ? *base_url : config().API_BASE_URL)),
      impl_(std::make_unique<Impl>(*this, clock)) {
    zbl_log("ApiClient base_url={0}", base_url_);
}

ApiClient::~ApiClient() = default;

std::optional<std::string> ApiClient::access_token() const { return impl_->snapshot().token; }

double ApiClient::expires_at() const { return impl_->snapshot().expires_at; }

bool ApiClient::is_authenticated() const {
    auto s = impl_->snapshot();
    return s.token && !s.token->empty();
}

double ApiClient::seconds_until_expiry() const {
    auto s = impl_->snapshot();
    if (!s.token) return 0.0;
    return std::max(0.0, s.expires_at - impl_->clock.now());
}

void ApiClient::set_access_token(const std::string& token, const Json& expires_in) {
    double lifetime = json_to_double(expires_in).value_or(0.0);
    if (!std::isfinite(lifetime) || lifetime <= 0.0) lifetime = DEFAULT_EXPIRES_IN;
    double expires_at = impl_->clock.now() + lifetime;
    std::lock_guard lock(impl_->state_mutex);
    impl_->state = Impl::TokenState{token, expires_at, false, impl_->state.generation + 1};
}

void ApiClient::clear_auth() { impl_->clear_auth_if(std::nullopt); }

ApiClient::SignInScope::SignInScope(ApiClient& client) : client_(client) {
    std::lock_guard lock(client_.impl_->state_mutex);
    ++client_.impl_->sign_ins;
}

ApiClient::SignInScope::~SignInScope() {
    std::lock_guard lock(client_.impl_->state_mutex);
    --client_.impl_->sign_ins;
}

bool ApiClient::has_cookies() const { return impl_->http.has_cookies(); }

void ApiClient::set_timeouts(HttpTimeouts timeouts) { impl_->http.set_timeouts(timeouts); }

void ApiClient::forbid_requests_on_this_thread() { impl_->forbidden_thread = std::this_thread::get_id(); }

bool is_refresh_rejection(const ApiError& failure) {
    if (dynamic_cast<const AuthenticationError*>(&failure)) return true;
    if (failure.status_code == 401 || failure.status_code == 403) return true;
    const Json code = error_code_of(failure.details);
    if (!code.is_number_integer()) return false;
    const auto value = code.get<long long>();
    return value == ERROR_JWT_INVALID || value == ERROR_JWT_MISSING || value == ERROR_REFRESH_TOKEN_INVALID;
}

bool ApiClient::ensure_fresh_token(bool force) {
    auto s = impl_->snapshot();
    bool has_token = s.token && !s.token->empty();
    if (!has_token && !force) return false;
    bool needed = force || s.stale || s.expires_at - impl_->clock.now() <= REFRESH_SKEW_SECONDS;
    if (!needed) return false;

    std::uint64_t seen_runs = impl_->refresh_runs.load();
    std::lock_guard lock(impl_->refresh_mutex);
    if (!force) {
        if (impl_->refresh_failed_since(seen_runs)) std::rethrow_exception(impl_->last_refresh_failure);
        s = impl_->snapshot();
        if (!s.stale && impl_->fresh_enough(s)) return false;  // refreshed meanwhile by another call
        // A refresh rejected meanwhile signed the client out: repeating it would only be rejected again.
        if (!s.token || s.token->empty()) return false;
    }
    impl_->run_locked_refresh();
    return true;
}

// Runs the refresh call while the refresh lock is held. A rejection clears the sign-in it was made
// for and ends in AuthenticationError; a passing failure keeps the sign-in, so the next call tries
// again, and ends in TokenRefreshError.
void ApiClient::Impl::refresh_or_classify() {
    const std::uint64_t generation = snapshot().generation;
    try {
        refresh(owner);
    } catch (const ApiError& e) {
        if (!is_refresh_rejection(e)) {
            zbl_log("refresh selhal: {0}", e.message());
            throw TokenRefreshError("Obnovení přihlášení selhalo: " + e.message(), e.status_code, e.details,
                                    e.transport_kind);
        }
        zbl_log("refresh selhal (auth), error_code={0}: {1}", error_code_of(e.details), e.message());
        if (!clear_auth_if(generation)) zbl_log("refresh zamítnut, ale přihlášení se mezitím změnilo – ponechávám ho");
        if (dynamic_cast<const AuthenticationError*>(&e)) throw;
        throw AuthenticationError(e.message(), e.status_code, e.details);
    }
}

void ApiClient::Impl::run_locked_refresh() {
    // Counted when the attempt ends, so every call that arrived while it ran sees it as new.
    try {
        refresh_or_classify();
        last_refresh_failure = nullptr;
        ++refresh_runs;
    } catch (...) {
        last_refresh_failure = std::current_exception();
        ++refresh_runs;
        throw;
    }
}

ApiResponse ApiClient::request(std::string_view method, std::string_view path, RequestOptions options) {
    PreparedCall call;
    for (char c : method) call.method += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    call.url = join_url(base_url_, path);
    if (impl_->forbidden_thread.load() == std::this_thread::get_id()) {
        zbl_log("CHYBA: požadavek {0} {1} na UI vlákně odmítnut", call.method, call.url);
        throw std::logic_error("HTTP request " + call.method + " " + call.url + " started on the UI thread");
    }
    std::string query = encode_query(options.params);
    call.full_url = call.url;
    if (!query.empty()) call.full_url += (call.url.find('?') == std::string::npos ? "?" : "&") + query;

    HttpHeaders& headers = options.headers;
    if (!headers.count("Accept")) headers["Accept"] = "application/json";
    if (options.json || options.json_text) {
        if (!headers.count("Content-Type")) headers["Content-Type"] = "application/json";
        call.body_text = options.json ? json_dump(*options.json) : *options.json_text;
    }
    if (options.if_match && !options.if_match->empty()) headers["If-Match"] = *options.if_match;
    // Unset means the verb's default: PUT and DELETE carry a key, other methods do not.
    if (options.idempotent.value_or(call.method == "PUT" || call.method == "DELETE")) {
        std::string key;
        if (options.idempotency_key && !options.idempotency_key->empty())
            key = *options.idempotency_key;
        else if (auto it = headers.find("Idempotency-Key"); it != headers.end() && !it->second.empty())
            key = it->second;
        else
            key = new_idempotency_key();
        headers["Idempotency-Key"] = key;
    }
    call.options = std::move(options);
    return impl_->send(call, false);
}

ApiResponse ApiClient::Impl::send(const PreparedCall& call, bool repeated) {
    const RequestOptions& o = call.options;
    HttpRequest request{call.method, call.full_url, o.headers, call.body_text};
    // The calls carry credentials (a password, a token, the refresh cookie): they stay at home.
    request.redirects = RedirectPolicy::same_origin;
    std::string sent_token;

    if (o.auth_required && !o.skip_token_refresh) owner.ensure_fresh_token();
    if (o.auth_required) {
        auto token = snapshot().token;
        if (!token || token->empty()) throw AuthenticationError("Nejste přihlášeni.");
        sent_token = *token;
        request.headers["Authorization"] = "Bearer " + sent_token;
    } else {
        request.headers.erase("Authorization");
    }

    std::string body_preview = o.json        ? safe_json_preview(redact_body(*o.json))
                               : o.json_text ? safe_text_preview(*o.json_text)
                                             : "";
    zbl_log("{0} {1}{2}", call.method, call.url, body_preview.empty() ? "" : " body=" + body_preview);

    HttpResult result;
    try {
        result = http.perform(request);
    } catch (const TransportError& e) {
        zbl_log("síťová chyba {0} {1}: {2}", call.method, call.url, e.what());
        throw ApiError(transport_message(e), std::nullopt, Json::object(), e.kind);
    }

    if (is_stale_marker(result.headers)) {
        mark_stale();
        zbl_log("X-Auth-Stale=true – při dalším requestu vynutím refresh");
    }

    if (result.status == 401 && o.auth_required && !o.skip_token_refresh && !repeated &&
        should_retry_after_401(parse_response_body(result.body, Json::object()), http.has_cookies())) {
        zbl_log("{0} {1} -> HTTP 401, zkouším refresh a retry", call.method, call.url);
        if (refresh_after_401(sent_token)) return send(call, true);
    }
    return parse(call, result);
}

ApiResponse ApiClient::Impl::parse(const PreparedCall& call, HttpResult& result) {
    if (result.status == 401) {
        zbl_log("{0} {1} -> HTTP {2} (auth) body={3}", call.method, call.url, result.status,
                utf8_prefix(result.body, 800));
        throw AuthenticationError("Přihlášení vypršelo nebo je neplatné. (HTTP 401)", 401,
                                  parse_response_body(result.body, Json::object()));
    }
    if (result.status >= 400) {
        Json details = parse_response_body(result.body, Json::object());
        std::string message = compose_error_message(result.status, details);
        zbl_log("{0} {1} -> HTTP {2}: {3}", call.method, call.url, result.status, message);
        zbl_log("  response={0}", safe_json_preview(details));
        throw ApiError(message, result.status, std::move(details));
    }
    zbl_log("{0} {1} -> HTTP {2}", call.method, call.url, result.status);
    ApiResponse response;
    response.status_code = result.status;
    if (result.status != 204) response.data = parse_response_body(result.body, nullptr);
    if (auto it = result.headers.find("ETag"); it != result.headers.end()) response.etag = it->second;
    response.headers = std::move(result.headers);
    return response;
}

bool ApiClient::Impl::refresh_after_401(const std::string& failed_token) {
    std::uint64_t seen_runs = refresh_runs.load();
    std::lock_guard lock(refresh_mutex);
    auto s = snapshot();
    if (!failed_token.empty() && s.token && *s.token != failed_token && fresh_enough(s) && !s.stale) {
        zbl_log("refresh po 401 přeskočen – token už obnovil jiný request");
        return true;
    }
    if (refresh_failed_since(seen_runs)) {
        // The refresh we waited for failed: a passing failure is this call's too, a rejection
        // leaves the 401 standing.
        try {
            std::rethrow_exception(last_refresh_failure);
        } catch (const TokenRefreshError&) {
            throw;
        } catch (const std::exception&) {
            return false;
        }
    }
    if (!s.token || s.token->empty()) return false;  // signed out meanwhile (logout or a rejected refresh)
    try {
        run_locked_refresh();
        return true;
    } catch (const TokenRefreshError&) {
        throw;  // the sign-in stands; the call fails without ending it
    } catch (const std::exception&) {
        return false;  // already logged; the 401 stands
    }
}

Json ApiClient::get(std::string_view path, QueryParams params, RequestOptions options) {
    if (!params.empty()) options.params = std::move(params);
    return request("GET", path, std::move(options)).data;
}

Json ApiClient::post(std::string_view path, Json json_body, RequestOptions options) {
    options.json = std::move(json_body);
    return request("POST", path, std::move(options)).data;
}

Json ApiClient::put(std::string_view path, Json json_body, RequestOptions options) {
    options.json = std::move(json_body);
    return request("PUT", path, std::move(options)).data;
}

Json ApiClient::del(std::string_view path, QueryParams params, RequestOptions options) {
    if (!params.empty()) options.params = std::move(params);
    return request("DELETE", path, std::move(options)).data;
}

}  // namespace zbl
