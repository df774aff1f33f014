// Round trips of an authenticated call through the shared client over loopback, from one and from
// several threads at once (the handle pool lets them run in parallel).
#include <benchmark/benchmark.h>

#include "api/api_client.hpp"
#include "api/api_test_support.hpp"
#include "api/auth.hpp"
#include "base/console_log.hpp"
#include "stub_api/stub_server.hpp"

namespace {

struct SignedIn {
    SignedIn() : server(zbl::test::auth_fixture()), client(server.base_url()) {
        zbl::set_log_sink([](const std::string&) {});  // figures only, no request lines
        zbl::login(client, zbl::test::MANAGER_EMAIL, zbl::test::MANAGER_PASSWORD);
    }
    zbl::stub::StubServer server;
    zbl::ApiClient client;
};

SignedIn& shared() {
    static SignedIn instance;
    return instance;
}

void BM_AuthenticatedGet(benchmark::State& state) {
    zbl::ApiClient& client = shared().client;
    for (auto _ : state) benchmark::DoNotOptimize(client.get("/auth/me"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AuthenticatedGet)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

void BM_PutWithIdempotencyKey(benchmark::State& state) {
    zbl::ApiClient& client = shared().client;
    zbl::stub::FaultRule ok;
    ok.method = "PUT";
    ok.path = "/bench/results";
    ok.status = 200;
    ok.json_body = zbl::Json::object();
    ok.times = 0;
    if (state.thread_index() == 0) shared().server.add_fault(ok);
    zbl::Json body = zbl::Json::parse(R"({"home": [{"playerId": 1, "lanes": []}], "away": []})");
    for (auto _ : state) {
        zbl::RequestOptions options;
        options.if_match = "\"e1\"";
        benchmark::DoNotOptimize(client.put("/bench/results", body, options));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutWithIdempotencyKey)->UseRealTime();

}  // namespace
