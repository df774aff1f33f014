// The stand-in's plumbing: request records, scripted faults, static files, HTTPS.
#include <gtest/gtest.h>

#include "stub_client.hpp"

namespace zbl::test {
namespace {

using stub::FaultRule;
using stub::StubOptions;
using stub::StubServer;

// Sends one request with an awkward query and reads it back from the server's own record, so the
// checks cover what arrived and not what the client believes it sent.
TEST(StubServer, RecordsRequestsWithOrderedRepeatedParams) {
    StubServer server;
    EXPECT_EQ(server.base_url(), "http://127.0.0.1:" + std::to_string(server.port()) + "/api/v1");
    StubClient client = husovice_manager(server);
    // Drops whatever was recorded while the client was made ready, so that the size of one
    // asserted below counts just the request sent here.
    server.clear_requests();
    client.send("GET", "/matches?sort=date&sort=time&include=homeTeam%2CawayTeam&competitionId=13", "",
                {{"X-Trace", "abc"}});
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/matches");
    // The raw query keeps its percent escape, while the parameter list below holds the decoded
    // value, so %2C becomes a comma there. The list also keeps both sort entries in the order
    // sent; a map keyed by name would lose one.
    EXPECT_EQ(r.query, "sort=date&sort=time&include=homeTeam%2CawayTeam&competitionId=13");
    const stub::ParamList expected = {
        {"sort", "date"}, {"sort", "time"}, {"include", "homeTeam,awayTeam"}, {"competitionId", "13"}};
    EXPECT_EQ(r.params, expected);
    EXPECT_EQ(r.param_values("sort"), (std::vector<std::string>{"date", "time"}));
    EXPECT_EQ(r.header("x-trace"), "abc");  // names compare without case
    EXPECT_EQ(r.header("AUTHORIZATION"), "Bearer " + client.token);
    EXPECT_FALSE(r.has_header("REMOTE_ADDR"));  // only what the client sent
    // The lower case get still finds the GET record, and the path is matched without the query
    // string and without the /api/v1 prefix.
    EXPECT_EQ(server.count("get", "/matches"), 1u);
    EXPECT_EQ(server.count("GET", "/seasons"), 0u);
}

TEST(StubServer, ScriptedFaultsApplyTheGivenNumberOfTimes) {
    StubServer server;
    StubClient client = husovice_manager(server);
    FaultRule unavailable;
    unavailable.method = "GET";
    unavailable.path = "/seasons";
    unavailable.status = 503;
    unavailable.json_body = Json{{"code", 503}, {"title", "Service Unavailable"}};
    // Each get spends one use: the status check takes the first, the title check the second, and
    // the third get falls through to the normal answer. A further get slipped in between would
    // shift the later results.
    unavailable.times = 2;
    server.add_fault(unavailable);
    EXPECT_EQ(client.get("/seasons").status, 503);
    EXPECT_EQ(client.get("/seasons").body["title"], "Service Unavailable");
    EXPECT_EQ(client.get("/seasons").status, 200);

    FaultRule expired;
    expired.path = "/auth/me";
    expired.status = 401;
    expired.json_body = Json{{"error_code", 1012}};
    expired.times = 0;  // every time
    server.add_fault(expired);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client.get("/auth/me").status, 401);
    // A rule with times at 0 is not used up by the three requests above, so it has to be cleared
    // before the normal answer comes back.
    server.clear_faults();
    EXPECT_EQ(client.get("/auth/me").status, 200);

    FaultRule text;
    text.path = "/seasons";
    text.status = 502;
    text.text_body = "<html>Bad Gateway</html>";
    server.add_fault(text);
    Reply gateway = client.get("/seasons");
    EXPECT_EQ(gateway.status, 502);
    EXPECT_TRUE(gateway.body.is_null());
}

TEST(StubServer, HeadersOnANormalAnswerAndDroppedConnections) {
    StubServer server;
    StubClient client = husovice_manager(server);
    FaultRule stale;
    stale.path = "/seasons";
    // With neither status nor body set, the rule adds its header and leaves the normal answer as
    // it is: status 200 and the two seasons of the fixture.
    stale.headers = {{"X-Auth-Stale", "1"}};
    server.add_fault(stale);
    Reply marked = client.get("/seasons");
    EXPECT_EQ(marked.status, 200);
    EXPECT_EQ(marked.header("X-Auth-Stale"), "1");
    EXPECT_EQ(marked.body["items"].size(), 2u);

    FaultRule drop;
    drop.method = "PUT";
    drop.path = "/matches/1003/results";
    drop.drop_connection = true;
    server.add_fault(drop);
    const std::string payload = R"({"home":[],"away":[]})";
    // Status 0 is how the client reports that no answer came. The rule leaves times at its
    // default, which covers one request, so the same PUT succeeds when repeated.
    EXPECT_EQ(client.send("PUT", "/matches/1003/results", payload).status, 0);
    EXPECT_EQ(server.count("PUT", "/matches/1003/results"), 1u);  // received, never answered
    EXPECT_EQ(client.send("PUT", "/matches/1003/results", payload).status, 200);

    // Broken after the work was done: the write is stored though the client saw no answer.
    FaultRule lost_answer;
    lost_answer.method = "PUT";
    lost_answer.path = "/matches/1003/results";
    lost_answer.drop_after_handling = true;
    server.add_fault(lost_answer);
    // Taken after the successful PUT above, so a changed tag can come just from the write whose
    // answer is lost.
    const std::string before = server.match_etag(1003);
    const std::string write =
        R"({"home":[{"playerId":4101,"lanes":[{"laneNumber":1,"full":9,"spare":0,"errors":0}]}],"away":[]})";
    EXPECT_EQ(client.send("PUT", "/matches/1003/results", write).status, 0);
    EXPECT_NE(server.match_etag(1003), before);
    EXPECT_EQ(server.match_results(1003)["home"][0]["playerId"], 4101);

    FaultRule slow;
    slow.path = "/seasons";
    slow.delay_seconds = 0.2;
    server.add_fault(slow);
    EXPECT_EQ(client.get("/seasons").status, 200);  // late, but a normal answer
}

TEST(StubServer, ServesStaticFilesOutsideTheApi) {
    StubOptions options;
    options.static_files["/pinotek/version.json"] = R"({"version":"0.3.0"})";
    StubServer server(stub::default_fixture(), options);
    httplib::Client http(server.root_url());
    auto manifest = http.Get("/pinotek/version.json");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->status, 200);
    EXPECT_EQ(manifest->body, R"({"version":"0.3.0"})");
    // Replaces the file while the server runs. The new text starts with the three bytes of a UTF-8
    // byte order mark and ends in a newline, and both must come back unchanged.
    server.set_static_file("/pinotek/version.json", "\xEF\xBB\xBF{\"version\": 0.4}\n");
    EXPECT_EQ(http.Get("/pinotek/version.json")->body, "\xEF\xBB\xBF{\"version\": 0.4}\n");
    EXPECT_EQ(http.Get("/pinotek/missing.json")->status, 404);
    EXPECT_EQ(server.count("GET", "/pinotek/version.json"), 2u);
    EXPECT_EQ(server.root_url("/pinotek/version.json"),
              "http://127.0.0.1:" + std::to_string(server.port()) + "/pinotek/version.json");
}

TEST(StubServer, HttpsWithAnUntrustedSelfSignedCertificate) {
    StubOptions options;
    options.https = true;
    StubServer server(stub::default_fixture(), options);
    ASSERT_EQ(server.base_url().rfind("https://127.0.0.1:", 0), 0u);

    httplib::Client verifying(server.root_url());
    verifying.enable_server_certificate_verification(true);
    auto refused = verifying.Get("/api/v1/seasons");
    EXPECT_FALSE(refused);
    // The result is empty, so there is no response to read; the error code tells a rejected
    // certificate from a server that is down.
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
    EXPECT_EQ(server.count("GET", "/seasons"), 0u);  // nothing got through in clear

    StubClient trusting(server);
    EXPECT_EQ(trusting.login(HUSOVICE, HUSOVICE_PASSWORD).status, 200);
    EXPECT_NE(trusting.cookie, "");
    EXPECT_EQ(trusting.get("/auth/me").status, 200);
}

TEST(StubServer, FixturesLoadByNameAndBadOnesAreRefused) {
    Json fixture = stub::load_fixture("default");
    EXPECT_TRUE(fixture["accounts"].is_array());
    EXPECT_THROW(stub::load_fixture("no-such-fixture"), std::runtime_error);
    Json broken = fixture;
    broken["matches"][0]["results"] = Json{{"home", Json::array({Json{{"playerId", "x"}}})}};
    // The braces matter: StubServer(broken) with parentheses would, as a statement, declare a
    // default-made server named broken, and the bad fixture would not be tried.
    EXPECT_THROW(StubServer{broken}, std::runtime_error);
    StubServer server(Json{{"accounts", Json::array()}});
    // A bad value given later raises invalid_argument, a logic_error, so a handler for the
    // constructor's runtime_error would not catch it.
    EXPECT_THROW(server.set_match_results(1, Json{{"home", 5}}), std::invalid_argument);
}

}  // namespace
}  // namespace zbl::test
