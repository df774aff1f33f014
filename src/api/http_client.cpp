#include "api/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>

#include "api/cookie_jar.hpp"
#include "api/redirect_policy.hpp"
#include "api/transport_failure.hpp"
#include "base/cancellation.hpp"
#include "config/version.hpp"
#include "base/text.hpp"

namespace zbl {

std::string_view to_string(TransportKind kind) {
    switch (kind) {
        case TransportKind::none: return "none";
        case TransportKind::resolve: return "resolve";
        case TransportKind::connect: return "connect";
        case TransportKind::timeout: return "timeout";
        case TransportKind::tls: return "tls";
        case TransportKind::aborted: return "aborted";
        case TransportKind::too_large: return "too_large";
        case TransportKind::redirect_refused: return "redirect_refused";
        case TransportKind::other: return "other";
    }
    return "other";
}

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return to_lower_ascii(a) < to_lower_ascii(b);
}

namespace {

constexpr size_t MAX_IDLE_HANDLES = 8;

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer (one hop of a redirect chain) collects. The callbacks below run inside curl's
// C frames: none may throw, so each catches everything and tells curl to stop instead.
struct Transfer {
    HttpResult result;
    size_t max_body = MAX_RESPONSE_BYTES;
    std::stop_token stop;
    bool too_large = false;
    bool out_of_memory = false;
    bool stopped = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Checked before appending, so the buffer never grows past the cap (the bytes arrive decoded).
    if (bytes > transfer->max_body - std::min(transfer->max_body, transfer->result.body.size())) {
        transfer->too_large = true;
        return 0;  // anything but `bytes` makes curl abort with CURLE_WRITE_ERROR
    }
    try {
        transfer->result.body.append(data, bytes);
    } catch (...) {
        transfer->out_of_memory = true;
        return 0;
    }
    return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    try {
        std::string_view line(data, bytes);
        // Each response (an interim 100 too) starts over: keep the final one.
        if (line.rfind("HTTP/", 0) == 0) {
            transfer->result.headers.clear();
            return bytes;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return bytes;
        std::string name = trim(line.substr(0, colon));
        std::string value = trim(line.substr(colon + 1));
        if (name.empty()) return bytes;
        auto [it, inserted] = transfer->result.headers.emplace(name, value);
        if (!inserted) it->second += ", " + value;
    } catch (...) {
        transfer->out_of_memory = true;
        return 0;
    }
    return bytes;
}

// Called by curl about once a second even while nothing arrives, so a stop ends a quiet wait too.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    if (!transfer->stop.stop_requested()) return 0;
    transfer->stopped = true;
    return 1;
}

TransportError aborted_error() {
    return TransportError("transfer aborted (stopped on request)", TransportKind::aborted);
}

// "60", or "0.5" for a deadline that is not whole seconds.
std::string seconds_text(std::chrono::milliseconds duration) {
    const long long ms = duration.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000);
    return fmt::format("{:.3g}", static_cast<double>(ms) / 1000.0);
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw TransportError("transfer failed (out of memory)");
    (void)list.release();
    list.reset(grown);
}

std::vector<std::string> handle_cookies(CURL* handle) {
    std::vector<std::string> lines;
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return lines;
    for (curl_slist* item = cookies; item; item = item->next) lines.emplace_back(item->data);
    curl_slist_free_all(cookies);
    return lines;
}

}  // namespace

struct HttpClient::Impl {
    std::atomic<long> connect_seconds;
    std::atomic<long> read_seconds;
    std::atomic<long long> total_ms;
    CookieJar jar;

    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

    std::mutex pool_mutex;
    std::vector<CURL*> idle;

    explicit Impl(HttpTimeouts timeouts)
        : connect_seconds(static_cast<long>(timeouts.connect.count())),
          read_seconds(static_cast<long>(timeouts.read.count())),
          total_ms(static_cast<long long>(timeouts.total.count())) {
        global_init_once();
        share = curl_share_init();
        if (share) {
            // DNS only: cookies, connections and TLS sessions are not safe to share across threads.
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
            curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        }
    }

    ~Impl() {
        for (CURL* handle : idle) curl_easy_cleanup(handle);
        if (share) curl_share_cleanup(share);
    }

    // Curl calls these from its C frames: nothing may escape. std::mutex::lock throws only when
    // the system refuses the lock, and then there is nothing better to do than go on.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept {
        try {
            static_cast<Impl*>(user)->share_locks[static_cast<size_t>(data)].lock();
        } catch (...) {
        }
    }
    static void unlock(CURL*, curl_lock_data data, void* user) noexcept {
        static_cast<Impl*>(user)->share_locks[static_cast<size_t>(data)].unlock();
    }

    CURL* checkout() {
        {
            std::lock_guard guard(pool_mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                return handle;
            }
        }
        CURL* handle = curl_easy_init();
        if (!handle) throw TransportError("transfer failed (cannot create a connection handle)");
        // Switch the cookie engine on with a cookie line rather than CURLOPT_COOKIEFILE: curl 7.88
        // leaks a cookie file name at every curl_easy_reset. The engine survives resets.
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, "Set-Cookie: zbl_engine=1");
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
        return handle;
    }

    void give_back(CURL* handle) {
        // Forget the finished transfer's buffers and callbacks; live connections stay.
        curl_easy_reset(handle);
        std::lock_guard guard(pool_mutex);
        if (idle.size() < MAX_IDLE_HANDLES) {
            idle.push_back(handle);
            return;
        }
        curl_easy_cleanup(handle);
    }

    // Returns a checked-out handle to the pool whatever happens to the transfer.
    class Lease {
    public:
        explicit Lease(Impl& impl) : impl_(impl), handle_(impl.checkout()) {}
        ~Lease() { impl_.give_back(handle_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        CURL* get() const { return handle_; }

    private:
        Impl& impl_;
        CURL* handle_;
    };
};

HttpClient::HttpClient(HttpTimeouts timeouts) : impl_(std::make_unique<Impl>(timeouts)) {}
HttpClient::~HttpClient() = default;

void HttpClient::set_timeouts(HttpTimeouts timeouts) {
    impl_->connect_seconds = static_cast<long>(timeouts.connect.count());
    impl_->read_seconds = static_cast<long>(timeouts.read.count());
    impl_->total_ms = static_cast<long long>(timeouts.total.count());
}

bool HttpClient::has_cookies() const { return !impl_->jar.empty(); }
void HttpClient::clear_cookies() { impl_->jar.clear(); }

namespace {

// One request of a redirect chain.
struct Hop {
    std::string method;
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;
};

void set_method(CURL* h, const Hop& hop) {
    // Start from a plain GET: the handle still carries the previous hop's method.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    if (hop.body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop.body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
        if (hop.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    } else if (hop.method == "GET") {
        // already set
    } else if (hop.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH") {
        // An explicit empty body, so the server does not wait for one.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        if (hop.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
}

// The request that a redirect with `status` asks for, as browsers and curl do it: 303 and a POST
// answered with 301/302 become a GET without a body; 307 and 308 repeat the request unchanged.
void follow(Hop& hop, long status, std::string target, bool same_origin) {
    const bool to_get =
        (status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST");
    if (to_get) {
        hop.method = "GET";
        hop.body.reset();
        hop.headers.erase("Content-Type");
    }
    if (!same_origin) {
        // Credentials stay with their origin.
        hop.headers.erase("Authorization");
        hop.headers.erase("Cookie");
    }
    hop.url = std::move(target);
}

// Copies the jar into a handle before the transfer and merges the handle's changes back after it,
// however the transfer ends.
class CookieSync {
public:
    CookieSync(CookieJar& jar, CURL* handle) : jar_(jar), handle_(handle), before_(jar.snapshot()) {
        curl_easy_setopt(handle_, CURLOPT_COOKIELIST, "ALL");
        for (const auto& line : before_.lines) curl_easy_setopt(handle_, CURLOPT_COOKIELIST, line.c_str());
    }
    ~CookieSync() {
        try {
            jar_.merge(before_, handle_cookies(handle_));
        } catch (...) {
            // Out of memory while merging: the transfer's cookie changes are lost, nothing else.
        }
        curl_easy_setopt(handle_, CURLOPT_COOKIELIST, "ALL");
    }
    CookieSync(const CookieSync&) = delete;
    CookieSync& operator=(const CookieSync&) = delete;

private:
    CookieJar& jar_;
    CURL* handle_;
    CookieJar::Snapshot before_;
};

TransportError transfer_failure(CURL* h, CURLcode rc, const Transfer& transfer, const char* error_buffer) {
    if (transfer.stopped) return aborted_error();
    if (transfer.too_large)
        return TransportError("response too large (over " + std::to_string(transfer.max_body) + " bytes decoded)",
                              TransportKind::too_large);
    if (transfer.out_of_memory) return TransportError("transfer failed (out of memory)");
    long os_errno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
    return TransportError(describe_curl_failure(rc, os_errno, error_buffer), transport_kind_of(rc, os_errno));
}

}  // namespace

HttpResult HttpClient::perform(const HttpRequest& request) {
    const std::stop_token stop = current_stop_token();
    if (stop.stop_requested()) throw aborted_error();
    const auto total = std::chrono::milliseconds(impl_->total_ms.load());
    const auto deadline = std::chrono::steady_clock::now() + total;

    Impl::Lease lease(*impl_);
    CURL* h = lease.get();

    char error_buffer[CURL_ERROR_SIZE] = {0};
    static const std::string user_agent = std::string("ZBLApi/") + CURRENT_VERSION;

    if (impl_->share) curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, after checking where each one leads.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, impl_->connect_seconds.load());
    // Read time-out: give up when not a single byte arrived for that long.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, impl_->read_seconds.load());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    // Schannel verifies against the system's certificate store. Revocation is checked where the
    // servers answer: an alley PC behind a firewall often cannot reach them, and a hard check
    // would fail every call.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    CookieSync cookies(impl_->jar, h);
    Hop hop{request.method, request.url, request.headers, request.body};
    for (int redirects = 0;; ++redirects) {
        if (stop.stop_requested()) throw aborted_error();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw TransportError("timed out (the call took longer than " + seconds_text(total) + " s)",
                                 TransportKind::timeout);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));

        Transfer transfer;
        transfer.max_body = request.max_body_bytes;
        transfer.stop = stop;
        curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        set_method(h, hop);
        Slist headers;
        for (const auto& [name, value] : hop.headers) append(headers, name + ": " + value);
        // No "Expect: 100-continue" round trip for larger bodies.
        if (!hop.headers.count("Expect")) append(headers, "Expect:");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

        error_buffer[0] = '\0';
        CURLcode rc = curl_easy_perform(h);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
        if (rc != CURLE_OK) throw transfer_failure(h, rc, transfer, error_buffer);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        transfer.result.status = static_cast<int>(status);

        char* location = nullptr;
        if (!is_redirect(status) || curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
            return std::move(transfer.result);  // a redirect without a target is the answer itself
        if (redirects >= MAX_REDIRECTS) throw TransportError("too many redirects");

        std::string target(location);
        if (!redirect_allowed(request.redirects, request.url, hop.url, target)) {
            const std::optional<Origin> to = origin_of(target);
            throw TransportError("redirect refused (to " + (to ? to->text() : std::string("an unusable address")) + ")",
                                 TransportKind::redirect_refused);
        }
        const bool same_origin = origin_of(hop.url) == origin_of(target);
        follow(hop, status, std::move(target), same_origin);
    }
}

}  // namespace zbl
