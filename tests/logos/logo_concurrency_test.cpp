// The logo cache's workers: one download per address however many ask, a bounded number at once,
// late answers for a changed address dropped, and a shutdown that answers everyone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "async/worker_pool.hpp"
#include "support/manual_clock.hpp"
#include "logos/logo_cache.hpp"
#include "presentation/logo_slot.hpp"
#include "logos/logo_test_support.hpp"
#include "stub_api/logo_route.hpp"
#include "stub_api/stub_server.hpp"
#include "support/logo_images.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

// Like a real run, with downloads on worker threads, but a test can hold a server answer back and
// so decide what is still running when it acts.
class LogoWorkersTest : public testing::Test {
protected:
    LogoWorkersTest() {
        test::serve_logo_set(server.logos());
        LogoCacheOptions options;
        options.folder = dir / "logo_cache";
        cache = std::make_unique<LogoCache>(options);
    }
    std::string url(const std::string& path) const { return server.root_url(path); }
    // A PNG logo whose answer waits for `gate`.
    std::string held_logo(const std::string& path, test::Gate& gate) {
        // The held answer keeps the download in flight until the gate opens, which makes the
        // overlap certain without sleeping.
        stub::LogoAnswer answer;
        answer.body = png;
        answer.content_type = "image/png";
        answer.hold = gate.hold();
        server.logos().set(path, answer);
        return url(path);
    }

    test::TempDir dir;
    stub::StubServer server;
    const std::string png = test::encoded_image("PNG");
    // Created in the constructor body, after the logos are served. Declared last, it is destroyed
    // first, while the server and the folder still exist.
    std::unique_ptr<LogoCache> cache;
};

TEST_F(LogoWorkersTest, ManyCallersOfOneUncachedAddressShareOneDownload) {
    test::Gate gate;
    const std::string address = held_logo("/logos/shared.png", gate);
    test::Answers answers;
    // Two calls from this thread start the download, and four more from other threads join it once
    // it has reached the server. That makes six answers from one request.
    EXPECT_EQ(cache->ensure_logo_cached(address, answers.callback()), std::nullopt);
    EXPECT_EQ(cache->ensure_logo_cached(address, answers.callback()), std::nullopt);
    ASSERT_TRUE(gate.wait_arrived());
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] { cache->ensure_logo_cached(" " + address, answers.callback()); });
    for (auto& caller : callers) caller.join();
    // Still one download, although the threads asked with a leading space: the trimmed address is
    // what counts.
    EXPECT_EQ(cache->in_flight(), 1u);
    gate.open();
    auto paths = answers.wait(6);
    ASSERT_EQ(paths.size(), 6u);
    for (const auto& path : paths) {
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, *paths.front());
    }
    EXPECT_EQ(test::read_file(*paths.front()), png);
    EXPECT_EQ(server.logos().requests("/logos/shared.png"), 1u);
    EXPECT_EQ(cache->in_flight(), 0u);
}

TEST_F(LogoWorkersTest, PrefetchSkipsEmptyAndRepeatedAddressesAndPreloadsWhatItFetched) {
    std::mutex mutex;
    std::vector<std::filesystem::path> preloaded;
    cache->set_preloader([&](const std::filesystem::path& path) {
        // Guarded because the preloader may run on a worker while this thread reads the list.
        std::lock_guard lock(mutex);
        preloaded.push_back(path);
    });
    test::Gate gate;
    const std::string address = held_logo("/logos/prefetched.png", gate);
    // Five items, but only one distinct address once trimmed and without the blanks, so a single
    // download starts.
    cache->prefetch_logos({"", address, "  " + address + " ", "   ", address});
    ASSERT_TRUE(gate.wait_arrived());
    EXPECT_EQ(cache->in_flight(), 1u);
    test::Answers answers;
    cache->ensure_logo_cached(address, answers.callback());  // joins the running download
    gate.open();
    LogoPath path = answers.wait().front();
    ASSERT_TRUE(path);
    EXPECT_EQ(server.logos().requests("/logos/prefetched.png"), 1u);

    cache->prefetch_logos({address});  // cached: preloaded at once, nothing fetched
    std::lock_guard lock(mutex);
    // One entry from the finished download and one from the second prefetch. The joined call adds
    // none.
    EXPECT_EQ(preloaded, (std::vector<std::filesystem::path>{*path, *path}));
    EXPECT_EQ(server.logos().requests("/logos/prefetched.png"), 1u);
}

TEST_F(LogoWorkersTest, ShutdownAbortsARunningDownloadAndAnswersEveryWaiter) {
    test::Gate gate;
    const std::string address = held_logo("/logos/slow.png", gate);
    test::Answers answers;
    cache->ensure_logo_cached(address, answers.callback());
    // This logo is not held, so it may be done before the shutdown or not. The checks below accept
    // both and ask for at least one empty answer, that of the held download.
    cache->ensure_logo_cached(url("/logos/club.jpg"), answers.callback());
    ASSERT_TRUE(gate.wait_arrived());
    cache->shutdown();  // returns while the stand-in still holds the answer
    // Both waiters must be called even though the gate is never opened.
    auto paths = answers.wait(2);
    EXPECT_EQ(paths.size(), 2u);
    for (const auto& path : paths) {
        if (path) {
            EXPECT_EQ(path->extension(), ".jpg");  // it may have finished before the stop
        }
    }
    EXPECT_GE(std::count(paths.begin(), paths.end(), std::nullopt), 1);
    EXPECT_EQ(cache->in_flight(), 0u);
    test::Answers late;
    // After the shutdown a new address is answered at once with nothing and reaches no server.
    EXPECT_EQ(cache->ensure_logo_cached(url("/logos/club.bmp"), late.callback()), std::nullopt);
    EXPECT_EQ(late.size(), 1u);
    EXPECT_EQ(server.logos().requests("/logos/club.bmp"), 0u);
}

TEST(LogoWorkerPool, RunsAtMostItsThreadsAtOnceAndEveryJob) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.thread_count(), 3u);
    test::Gate gate;
    auto hold = gate.hold();
    std::atomic<int> running{0}, most{0}, done{0};
    for (int i = 0; i < 10; ++i) {
        pool.submit([&] {
            int now = ++running;
            // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends
            // when now has been stored or another job has recorded a value at least as high.
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            hold();
            --running;
            ++done;
        });
    }
    // Three jobs waiting in the gate together show that the pool really uses all its threads; the
    // check on most shows that it never uses more.
    ASSERT_TRUE(gate.wait_arrived(3));
    gate.open();
    // A last job submitted after the ten, so that stop() comes only once the pool has got to it.
    // It is released first, so that it does not hold its thread during the stop.
    test::Gate finished;
    pool.submit(finished.hold());
    ASSERT_TRUE(finished.wait_arrived());
    finished.open();
    pool.stop();
    EXPECT_EQ(done.load(), 10);
    EXPECT_LE(most.load(), 3);
    // A stopped pool reports false instead of taking a job.
    EXPECT_FALSE(pool.submit([] {}));
}

// What a logo box showed, in order: a path, or "initials".
struct ShowLog {
    std::vector<std::string> shown;
    LogoSlot::Show show() {
        // Captures this, so a ShowLog has to outlive the slot that uses it. It returns true for a
        // path and false for initials.
        return [this](const LogoPath& path) {
            shown.push_back(path ? path->filename().string() : "initials");
            return path.has_value();
        };
    }
};

TEST_F(LogoWorkersTest, AnAddressChangedBeforeItsDownloadEndsNeverShowsTheOldLogo) {
    test::ManualClock clock;
    ShowLog log;
    // Answers are queued in the clock and take effect only in run_posted(), so the test chooses
    // when the slot sees them.
    LogoSlot slot(
        *cache, [&clock](std::function<void()> fn) { clock.post(std::move(fn)); }, log.show());
    test::Gate gate;
    const std::string old_address = held_logo("/logos/old.png", gate);
    const std::string new_address = url("/logos/club.webp");

    slot.set_logo(old_address, "Alfa Beta Gama");
    // With several words the initials come from the first and the last: Alfa Beta Gama gives AG.
    EXPECT_EQ(slot.initials(), "AG");
    ASSERT_TRUE(gate.wait_arrived());
    slot.set_logo(new_address);  // the name stays
    EXPECT_EQ(slot.team_name(), "Alfa Beta Gama");
    ASSERT_TRUE(clock.wait_posted());
    clock.run_posted();
    const std::string new_file = sha1_hex(new_address) + ".webp";
    ASSERT_TRUE(slot.shown_path());
    EXPECT_EQ(slot.shown_path()->filename().string(), new_file);

    // Now the old answer arrives after the new logo is already shown, the order in which a late
    // answer could overwrite it.
    gate.open();  // the old download ends now
    ASSERT_TRUE(clock.wait_posted());
    clock.run_posted();
    // One entry of initials for each address set, then the new file. The old download adds
    // nothing.
    EXPECT_EQ(log.shown, (std::vector<std::string>{"initials", "initials", new_file}));
    EXPECT_EQ(slot.shown_path()->filename().string(), new_file);
    EXPECT_EQ(server.logos().requests("/logos/old.png"), 1u);
}

TEST_F(LogoWorkersTest, ALogoBoxShowsTheCachedImageAtOnceAndInitialsWhenThereIsNone) {
    test::ManualClock clock;
    auto post = [&clock](std::function<void()> fn) { clock.post(std::move(fn)); };
    const std::string address = url("/logos/club.bmp");
    ASSERT_TRUE(test::fetch_and_wait(*cache, address));

    ShowLog cached_log;
    LogoSlot cached(*cache, post, cached_log.show());
    cached.set_logo(address, "Omega");
    // A cached logo is shown directly, without initials first and without running anything posted.
    EXPECT_EQ(cached_log.shown, std::vector<std::string>{sha1_hex(address) + ".bmp"});
    cached.set_logo(address);  // the same image: nothing changes
    EXPECT_EQ(cached_log.shown.size(), 1u);
    cached.set_logo(std::nullopt, "Omega");
    EXPECT_EQ(cached_log.shown.back(), "initials");
    // A single word gives its first two letters in capitals.
    EXPECT_EQ(cached.initials(), "OM");

    ShowLog failing_log;
    LogoSlot failing(*cache, post, failing_log.show());
    failing.set_logo(url("/logos/missing.png"));
    // No name was ever set, so a question mark stands in.
    EXPECT_EQ(failing.initials(), "?");
    ASSERT_TRUE(clock.wait_posted());
    clock.run_posted();
    // The initials are shown once when the address is set and again when the failed download
    // answers.
    EXPECT_EQ(failing_log.shown, (std::vector<std::string>{"initials", "initials"}));
    EXPECT_EQ(failing.shown_path(), std::nullopt);
}

TEST_F(LogoWorkersTest, AnAnswerForALogoBoxThatIsGoneIsDropped) {
    test::ManualClock clock;
    ShowLog log;
    test::Gate gate;
    const std::string address = held_logo("/logos/gone.png", gate);
    {
        // The inner scope destroys the slot while its download is still held, whereas clock and
        // log live on to receive the answer.
        LogoSlot slot(
            *cache, [&clock](std::function<void()> fn) { clock.post(std::move(fn)); }, log.show());
        slot.set_logo(address, "Omega");
        ASSERT_TRUE(gate.wait_arrived());
    }
    gate.open();
    // The answer is still posted after the slot is gone, so it must be dropped when the posted
    // function runs.
    ASSERT_TRUE(clock.wait_posted());
    clock.run_posted();  // must not touch the destroyed slot
    EXPECT_EQ(log.shown, std::vector<std::string>{"initials"});
}

}  // namespace
}  // namespace zbl
