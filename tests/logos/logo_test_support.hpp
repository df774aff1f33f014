#pragma once
// What the logo-cache suites share: a cache in a fresh folder, a latch that holds a stand-in
// answer, and a collector of completion callbacks.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "logos/logo_cache.hpp"

namespace zbl::test {

// Waits are bounded so a broken cache fails the test instead of hanging it.
inline constexpr std::chrono::seconds LOGO_WAIT_BOUND{60};

// Holds the stand-in's answer until opened; tells the test when the request has arrived.
class Gate {
public:
    std::function<void()> hold() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++arrived_;
            ++inside_;
            cv_.notify_all();
            cv_.wait_for(lock, LOGO_WAIT_BOUND, [this] { return open_; });
            --inside_;
            cv_.notify_all();
        };
    }
    bool wait_arrived(int count = 1) {
        std::unique_lock lock(mutex_);
        bool got = cv_.wait_for(lock, LOGO_WAIT_BOUND, [&] { return arrived_ >= count; });
        EXPECT_TRUE(got) << "the request never reached the stand-in";
        return got;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // Opens, and waits until no held answer is still inside: the stand-in's thread must not
    // touch a gate that is gone.
    ~Gate() {
        std::unique_lock lock(mutex_);
        open_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return inside_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int arrived_ = 0;
    int inside_ = 0;
    bool open_ = false;
};

// An SVG that declares one entity of `entity_bytes` and references it `references` times.
inline std::string entity_bomb_svg(size_t entity_bytes, int references) {
    std::string svg = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY big \"" + std::string(entity_bytes, 'x') +
                      "\">\n]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
    for (int i = 0; i < references; ++i) svg += "<text>&big;</text>";
    return svg + "</svg>\n";
}

// Records every answer a cache gives to its callbacks.
class Answers {
public:
    LogoCallback callback() {
        return [this](const LogoPath& path) {
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
            cv_.notify_all();
        };
    }
    std::vector<LogoPath> wait(size_t count = 1) {
        std::unique_lock lock(mutex_);
        bool got = cv_.wait_for(lock, LOGO_WAIT_BOUND, [&] { return paths_.size() >= count; });
        EXPECT_TRUE(got) << "only " << paths_.size() << " of " << count << " answers arrived";
        return paths_;
    }
    size_t size() {
        std::lock_guard lock(mutex_);
        return paths_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<LogoPath> paths_;
};

// One answer for one address, waited for.
inline LogoPath fetch_and_wait(LogoCache& cache, const std::string& url) {
    Answers answers;
    if (auto path = cache.ensure_logo_cached(url, answers.callback())) return path;
    return answers.wait().front();
}

// The names of the files in a folder (".part" files included), sorted.
inline std::set<std::string> file_names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace zbl::test
