// One client shared by many threads: one refresh per burst, and every call ends in time.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stop_token>
#include <thread>

#include "api/api_client.hpp"
#include "api/api_test_support.hpp"
#include "support/fake_wall_clock.hpp"
#include "api/auth.hpp"
#include "stub_api/stub_server.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

constexpr int THREADS = 32;

struct BurstOutcome {
    int succeeded = 0;
    int auth_failures = 0;
    std::vector<std::string> other_failures;
};

// Starts THREADS calls of GET /auth/me at the same moment and waits for all of them.
BurstOutcome burst_of_profile_calls(ApiClient& client) {
    std::latch start(THREADS);
    std::mutex mutex;
    BurstOutcome outcome;
    std::vector<std::jthread> threads;  // joined on every way out, so a failure never terminates
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            try {
                Json me = get_current_user(client);
                std::lock_guard lock(mutex);
                if (me.value("email", "") == test::MANAGER_EMAIL)
                    ++outcome.succeeded;
                else
                    outcome.other_failures.push_back("unexpected profile " + me.dump());
            } catch (const AuthenticationError&) {
                std::lock_guard lock(mutex);
                ++outcome.auth_failures;
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex);
                outcome.other_failures.push_back(e.what());
            }
        });
    }
    threads.clear();
    return outcome;
}

// How many profile calls reached the server with this token, and with any other.
std::pair<size_t, size_t> profile_calls_by_token(const stub::StubServer& server, const std::string& token) {
    size_t with = 0, other = 0;
    for (const auto& r : server.requests()) {
        if (r.path != "/auth/me") continue;
        (r.header("Authorization") == "Bearer " + token ? with : other)++;
    }
    return {with, other};
}

class ApiConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        login(client, test::MANAGER_EMAIL, test::MANAGER_PASSWORD);
        old_token = *client.access_token();
        server.clear_requests();
    }

    stub::StubServer server{test::auth_fixture()};
    test::FakeWallClock clock;
    ApiClient client{server.base_url(), clock};
    std::string old_token;
};

TEST_F(ApiConcurrencyTest, NearExpiryOneRefreshServesAllThreads) {
    clock.advance(900 - 30);  // 30 s left
    BurstOutcome outcome = burst_of_profile_calls(client);

    EXPECT_EQ(outcome.succeeded, THREADS);
    EXPECT_TRUE(outcome.other_failures.empty()) << outcome.other_failures.front();
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1u);
    std::string new_token = *client.access_token();
    EXPECT_NE(new_token, old_token);
    EXPECT_EQ(profile_calls_by_token(server, new_token), std::make_pair(size_t(THREADS), size_t(0)));
}

// The refresh is held at the stand-in until every thread has sent its call with the old token, so
// every thread meets its 401 while the refresh runs and must find, once it gets the lock, that the
// token it sent is no longer the current one.
TEST_F(ApiConcurrencyTest, BurstOfExpiredTokenAnswersCausesOneRefresh) {
    server.expire_access_tokens();  // every call now meets 401 with code 1012
    stub::FaultRule hold;
    hold.method = "POST";
    hold.path = "/auth/refresh";
    hold.before_answer = [this](const stub::RecordedRequest&) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (server.count("GET", "/auth/me") < size_t(THREADS) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    server.add_fault(hold);
    BurstOutcome outcome = burst_of_profile_calls(client);

    EXPECT_EQ(outcome.succeeded, THREADS);
    EXPECT_TRUE(outcome.other_failures.empty()) << outcome.other_failures.front();
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1u);
    std::string new_token = *client.access_token();
    auto [with_new, with_old] = profile_calls_by_token(server, new_token);
    EXPECT_EQ(with_new, size_t(THREADS));  // every call ended with the new token
    EXPECT_EQ(with_old, size_t(THREADS));  // each met the 401 once and was repeated once
}

TEST_F(ApiConcurrencyTest, RejectedRefreshFailsEveryThreadWithoutRepeatingIt) {
    server.revoke_refresh_cookies();
    clock.advance(900 - 30);
    BurstOutcome outcome = burst_of_profile_calls(client);

    EXPECT_EQ(outcome.auth_failures, THREADS);
    EXPECT_TRUE(outcome.other_failures.empty()) << outcome.other_failures.front();
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1u);
    EXPECT_FALSE(client.is_authenticated());
    EXPECT_FALSE(client.has_cookies());
}

TEST_F(ApiConcurrencyTest, RefreshThatNeverAnswersIsNotQueuedOncePerThread) {
    stub::FaultRule hang;
    hang.path = "/auth/refresh";
    hang.delay_seconds = 5;  // well past the read time-out below, even with curl's speed averaging
    hang.times = 0;
    server.add_fault(hang);
    client.set_timeouts({std::chrono::seconds(5), std::chrono::seconds(1)});
    clock.advance(900 - 30);

    std::latch start(THREADS);
    std::atomic<int> transport_failures{0};
    std::vector<std::jthread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            try {
                get_current_user(client);
            } catch (const AuthenticationError&) {
            } catch (const ApiError& e) {
                if (!e.status_code && std::string(e.what()).find("timed out") != std::string::npos)
                    ++transport_failures;
            }
        });
    }
    threads.clear();

    EXPECT_EQ(transport_failures.load(), THREADS);  // every call ends, with the refresh's failure
    // The threads that waited for the lock share the failed attempt instead of each trying again.
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1u);
    EXPECT_EQ(server.count("GET", "/auth/me"), 0u);
    EXPECT_EQ(client.access_token(), old_token);  // a transport failure keeps the sign-in

    // The next call, later, tries afresh.
    server.clear_faults();
    EXPECT_NO_THROW(get_current_user(client));
    EXPECT_NE(client.access_token(), old_token);
}

// Sign-in, role switches and sign-out racing ordinary calls: every call ends with a typed result,
// the state is always a whole unit, and the final logout leaves nothing behind.
TEST_F(ApiConcurrencyTest, SessionChangesRaceOrdinaryCalls) {
    std::atomic<int> untyped{0};
    // Declared after what they use and stopped and joined by their destructors, also when the
    // main thread's calls below fail.
    std::vector<std::jthread> readers;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                try {
                    get_current_user(client);
                } catch (const ApiError&) {
                    // signed out for a moment: a typed failure is fine
                } catch (...) {
                    ++untyped;
                }
                (void)client.seconds_until_expiry();
            }
        });
    }
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // A reader's refresh rejected meanwhile must not sign out the login just made.
        EXPECT_NO_THROW(switch_role(client, round % 2 ? 11 : 12));
        logout(client);
        EXPECT_NO_THROW(login(client, test::MANAGER_EMAIL, test::MANAGER_PASSWORD));
    }
    readers.clear();
    EXPECT_EQ(untyped.load(), 0);
    logout(client);
    EXPECT_FALSE(client.is_authenticated());
    EXPECT_FALSE(client.has_cookies());
}

// A refresh is in flight with a cookie the server will reject; a login stores a new sign-in before
// the rejection arrives. The rejection belongs to the old sign-in and must leave the new one alone.
TEST_F(ApiConcurrencyTest, RejectedRefreshLeavesALoginMadeMeanwhile) {
    server.revoke_refresh_cookies();  // the current cookie is now rejected (1018)
    std::promise<void> refresh_arrived;
    std::promise<void> login_stored;
    std::shared_future<void> login_done = login_stored.get_future().share();
    stub::FaultRule hold;
    hold.method = "POST";
    hold.path = "/auth/refresh";
    hold.before_answer = [&refresh_arrived, login_done](const stub::RecordedRequest&) {
        refresh_arrived.set_value();
        login_done.wait_for(std::chrono::seconds(20));  // a bound, so a broken test still ends
    };
    server.add_fault(hold);

    std::optional<std::string> refresh_failure;
    std::jthread reader([&] {
        try {
            client.ensure_fresh_token(true);
            refresh_failure = "no failure";
        } catch (const AuthenticationError&) {
            refresh_failure = "auth";
        } catch (const std::exception& e) {
            refresh_failure = e.what();
        }
    });
    ASSERT_EQ(refresh_arrived.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    test::LogCapture log;
    EXPECT_NO_THROW(login(client, test::MANAGER_EMAIL, test::MANAGER_PASSWORD));
    const std::optional<std::string> new_token = client.access_token();
    login_stored.set_value();
    reader.join();

    EXPECT_EQ(refresh_failure, "auth");
    ASSERT_TRUE(new_token);
    EXPECT_EQ(client.access_token(), new_token);
    EXPECT_TRUE(client.has_cookies());
    EXPECT_TRUE(log.contains("refresh zamítnut, ale přihlášení se mezitím změnilo")) << log.text();
    EXPECT_NO_THROW(get_current_user(client));
    // The new sign-in's cookie still renews it.
    EXPECT_TRUE(client.ensure_fresh_token(true));
}

// The same rejection arriving while the login's own answer is still on its way: the answer may
// store its cookie before the login takes the token, so the rejection must not clear the jar then.
TEST_F(ApiConcurrencyTest, RejectedRefreshLeavesALoginStillUnderWay) {
    server.revoke_refresh_cookies();
    std::promise<void> login_arrived, release_login;
    std::shared_future<void> released = release_login.get_future().share();
    stub::FaultRule hold;
    hold.method = "POST";
    hold.path = "/auth/login";
    hold.before_answer = [&login_arrived, released](const stub::RecordedRequest&) {
        login_arrived.set_value();
        released.wait_for(std::chrono::seconds(20));
    };
    server.add_fault(hold);

    std::optional<std::string> login_failure;
    std::jthread signing_in([&] {
        try {
            login(client, test::MANAGER_EMAIL, test::MANAGER_PASSWORD);
        } catch (const std::exception& e) {
            login_failure = e.what();
        }
    });
    ASSERT_EQ(login_arrived.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    test::LogCapture log;
    EXPECT_THROW(client.ensure_fresh_token(true), AuthenticationError);
    EXPECT_EQ(client.access_token(), old_token) << "the rejection left the authentication to the login";
    EXPECT_TRUE(log.contains("refresh zamítnut, ale přihlášení se mezitím změnilo")) << log.text();
    release_login.set_value();
    signing_in.join();

    EXPECT_FALSE(login_failure) << *login_failure;
    EXPECT_NE(client.access_token(), old_token);
    EXPECT_TRUE(client.has_cookies());
    EXPECT_TRUE(client.ensure_fresh_token(true)) << "the login's cookie renews it";
}

}  // namespace
}  // namespace zbl
