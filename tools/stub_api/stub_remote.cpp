// The stand-in service where a test process cannot run it (the Windows test programs under Wine):
// every StubServer runs in a host process on this machine (zbl-stub-api --host-control), named by
// ZBL_STUB_HOST, and each call here is one control call to it over loopback HTTP (libcurl). The
// callbacks of fault rules and logo holds run here, on a thread of their own, while the host holds
// the request, as the in-process server runs them on its thread.
#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/base64.hpp"
#include "logo_route.hpp"
#include "stub_server.hpp"
#include "stub_wire.hpp"

namespace zbl::stub {

namespace {

constexpr std::string_view API_PREFIX = "/api/v1";
// A watcher asks for held requests this long at a time, and so notices its end this late.
constexpr long HELD_WAIT_MS = 200;

size_t append_to(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

std::string host_address() {
    const char* host = std::getenv(STUB_HOST_VARIABLE);
    if (host == nullptr || *host == '\0') {
        throw std::runtime_error(
            std::string("the stand-in service runs in a host process here: start `zbl-stub-api --host-control 0` "
                        "and set ") +
            STUB_HOST_VARIABLE + " to the address it prints (scripts/windows-tests does)");
    }
    return host;
}

// One control call; throws std::runtime_error with the host's reason when it fails.
Json post_call(const std::string& host, const Json& call) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw std::runtime_error("stand-in host: curl_easy_init failed");
    const std::string url = host + "/call", body = json_dump(call);
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 600L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_to);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    const CURLcode code = curl_easy_perform(curl.get());
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
        throw std::runtime_error("stand-in host " + host + ": " + curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    auto parsed = json_parse(answer);
    if (!parsed || !parsed->is_object()) {
        throw std::runtime_error("stand-in host " + host + ": answer " + std::to_string(status) + " is not JSON");
    }
    if (status != 200) throw std::runtime_error("stand-in host: " + parsed->value("error", std::string("failed")));
    return parsed->value("result", Json());
}

}  // namespace

class RemoteStub {
public:
    RemoteStub(Json fixture, const StubOptions& options) : host_(host_address()), https_(options.https) {
        Json made = post_call(
            host_, {{"op", "create"}, {"fixture", std::move(fixture)}, {"options", options_to_wire(options)}});
        id_ = wire_member(made, "server").get<long long>();
        port_ = wire_member(made, "port").get<int>();
        logos_.remote_ = this;
    }

    ~RemoteStub() {
        stopping_ = true;
        if (watcher_.joinable()) watcher_.join();
        for (auto& running : running_) running.join();
        try {
            post_call(host_, {{"op", "destroy"}, {"server", id_}});
        } catch (const std::exception&) {
            // The host is gone: so is the server.
        }
    }

    Json call(const char* op, Json args = Json::object()) const {
        args["op"] = op;
        args["server"] = id_;
        return post_call(host_, args);
    }

    // A callback run here for every request the host holds under the returned hook number.
    long long add_hook(std::function<void(const Json& request)> callback) {
        std::lock_guard lock(mutex_);
        const long long hook = next_hook_++;
        hooks_[hook] = std::move(callback);
        if (!watcher_.joinable()) watcher_ = std::thread([this] { watch(); });
        return hook;
    }

    std::string scheme() const { return https_ ? "https" : "http"; }
    int port() const { return port_; }
    LogoRoute& logos() { return logos_; }

    void logo_set(const std::string& path, LogoAnswer answer) {
        long long hook = 0;
        if (answer.hold) {
            hook = add_hook([hold = answer.hold](const Json&) { hold(); });
        }
        call("logo_set", {{"path", path}, {"answer", logo_to_wire(answer, hook)}});
    }

private:
    // Hands every held request to its callback, each on a thread of its own (a callback may wait
    // for another request to arrive), and releases it when the callback returns.
    void watch() {
        while (!stopping_) {
            Json held;
            try {
                held = call("held", {{"waitMs", HELD_WAIT_MS}});
            } catch (const std::exception&) {
                return;  // the host went away; the calls of the test fail and say so
            }
            if (held.is_null()) continue;
            std::function<void(const Json&)> callback;
            {
                std::lock_guard lock(mutex_);
                auto it = hooks_.find(held.value("hook", 0LL));
                if (it != hooks_.end()) callback = it->second;
            }
            running_.emplace_back([this, callback, held] {
                if (callback) callback(held.value("request", Json()));
                try {
                    call("release", {{"event", held.value("event", 0LL)}});
                } catch (const std::exception&) {
                }
            });
        }
    }

    std::string host_;
    bool https_;
    long long id_ = 0;
    int port_ = 0;
    LogoRoute logos_;
    std::mutex mutex_;
    std::map<long long, std::function<void(const Json&)>> hooks_;
    long long next_hook_ = 1;
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
    std::vector<std::thread> running_;  // only the watcher adds, and only until it is joined
};

class StubServer::Impl : public RemoteStub {
public:
    using RemoteStub::RemoteStub;
};

StubServer::StubServer(Json fixture, StubOptions options)
    : impl_(std::make_unique<Impl>(std::move(fixture), options)) {}
// null: the host's own copy of the default data set, rather than 60 KB sent for every test.
StubServer::StubServer() : impl_(std::make_unique<Impl>(Json(), StubOptions{})) {}
StubServer::~StubServer() = default;

std::string StubServer::base_url() const { return root_url(API_PREFIX); }
std::string StubServer::root_url(std::string_view path) const {
    return impl_->scheme() + "://127.0.0.1:" + std::to_string(impl_->port()) + std::string(path);
}
int StubServer::port() const { return impl_->port(); }

std::vector<RecordedRequest> StubServer::requests() const {
    std::vector<RecordedRequest> out;
    for (const Json& wire : impl_->call("requests")) out.push_back(request_from_wire(wire));
    return out;
}
size_t StubServer::count(std::string_view method, std::string_view path) const {
    return impl_->call("count", {{"method", method}, {"path", path}}).get<size_t>();
}
void StubServer::clear_requests() { impl_->call("clear_requests"); }

void StubServer::add_fault(FaultRule rule) {
    long long hook = 0;
    if (rule.before_answer) {
        hook = impl_->add_hook(
            [callback = rule.before_answer](const Json& request) { callback(request_from_wire(request)); });
    }
    impl_->call("add_fault", {{"rule", fault_to_wire(rule, hook)}});
}
void StubServer::clear_faults() { impl_->call("clear_faults"); }

void StubServer::set_static_file(const std::string& path, std::string body) {
    impl_->call("set_static_file", {{"path", path}, {"body", base64_encode(body)}});
}
LogoRoute& StubServer::logos() { return impl_->logos(); }

void StubServer::expire_access_tokens() { impl_->call("expire_access_tokens"); }
void StubServer::expire_access_token(const std::string& token) {
    impl_->call("expire_access_token", {{"token", token}});
}
void StubServer::revoke_refresh_cookies() { impl_->call("revoke_refresh_cookies"); }
void StubServer::forget_sessions() { impl_->call("forget_sessions"); }
void StubServer::set_account_password(const std::string& email, const std::string& password) {
    impl_->call("set_account_password", {{"email", email}, {"password", password}});
}
size_t StubServer::live_session_count() const { return impl_->call("live_session_count").get<size_t>(); }
size_t StubServer::active_token_count() const { return impl_->call("active_token_count").get<size_t>(); }
std::optional<std::string> StubServer::token_account(const std::string& token) const {
    Json account = impl_->call("token_account", {{"token", token}});
    if (account.is_null()) return std::nullopt;
    return account.get<std::string>();
}
std::optional<Json> StubServer::token_role_id(const std::string& token) const {
    Json role = impl_->call("token_role_id", {{"token", token}});
    if (role.is_null()) return std::nullopt;
    return wire_member(role, "value");
}

Json StubServer::match_results(long long match_id) const { return impl_->call("match_results", {{"match", match_id}}); }
std::string StubServer::match_etag(long long match_id) const {
    return impl_->call("match_etag", {{"match", match_id}}).get<std::string>();
}
void StubServer::set_match_results(long long match_id, const Json& results) {
    impl_->call("set_match_results", {{"match", match_id}, {"results", results}});
}
void StubServer::set_match_etag(long long match_id, const std::string& etag) {
    impl_->call("set_match_etag", {{"match", match_id}, {"etag", etag}});
}
void StubServer::set_match_editable(long long match_id, bool editable) {
    impl_->call("set_match_editable", {{"match", match_id}, {"editable", editable}});
}

void LogoRoute::set(const std::string& path, LogoAnswer answer) { remote_->logo_set(path, std::move(answer)); }
void LogoRoute::clear() { remote_->call("logo_clear"); }
size_t LogoRoute::requests(const std::string& path) const {
    return remote_->call("logo_requests", {{"path", path}}).get<size_t>();
}

}  // namespace zbl::stub
