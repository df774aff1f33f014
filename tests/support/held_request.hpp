#pragma once
// Holds the first request of one route at the stand-in until the test releases it, then answers it
// as usual (to a client that has gone by then, when its work was stopped). The state is shared
// with the stand-in's thread, which may outlive the hold.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "stub_api/stub_server.hpp"

namespace zbl::test {

class HeldRequest {
public:
    HeldRequest(stub::StubServer& stub, std::string method, std::string path) {
        stub::FaultRule hold;
        hold.method = std::move(method);
        hold.path = std::move(path);
        hold.before_answer = [state = state_](const stub::RecordedRequest&) {
            std::unique_lock lock(state->mutex);
            state->arrived = true;
            state->changed.notify_all();
            state->changed.wait_for(lock, std::chrono::seconds(120), [&] { return state->released; });
        };
        stub.add_fault(hold);
    }
    ~HeldRequest() { release(); }
    HeldRequest(const HeldRequest&) = delete;
    HeldRequest& operator=(const HeldRequest&) = delete;

    // Gives the UI thread its turns (`turn`: work that starts after an earlier answer) until the
    // request has arrived; false after a generous bound.
    bool wait_arrived(const std::function<void()>& turn) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            turn();
            std::unique_lock lock(state_->mutex);
            if (state_->changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return state_->arrived; }))
                return true;
        }
        return false;
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool arrived = false;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zbl::test
