#pragma once
// The background worker every screen and the live controller use: a task runs through a runner off
// the UI thread; its result (or nothing, for a void task) goes to `on_success`, or its failure to
// `on_error`, on the UI thread through the clock. At most one of the two runs, at most once:
// - neither runs when the task's stop was requested (the runner's `request_stop_all`, or the
//   returned stop source) before the callback's turn on the UI thread;
// - neither runs when the task was started with an owner token whose owner is gone by then.
// Otherwise exactly one runs. An exception thrown by a callback is not caught here.
//
// Thread rules: call from any thread (normally the UI thread). `task` runs on a worker with the
// task's stop token as `current_stop_token()`; the callbacks run on the UI thread. `runner` and
// `clock` must outlive the task.

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "async/background_runner.hpp"
#include "async/lifetime.hpp"
#include "async/ui_clock.hpp"
#include "base/cancellation.hpp"
#include "base/console_log.hpp"

namespace zbl {

namespace detail {

// Decides on the UI thread whether a task's callback may still run.
struct CallbackGate {
    std::stop_token stop;
    std::optional<OwnerToken> owner;

    bool open() const { return !stop.stop_requested() && !(owner && owner->expired()); }
};

void log_background_failure(const std::exception_ptr& failure);

// Posts `fn` to the UI thread, where it runs only if the gate is still open by then.
template <typename Fn>
void post_through(UiClock& clock, CallbackGate gate, Fn fn) {
    if (!gate.open()) return;
    clock.post([gate = std::move(gate), fn = std::move(fn)]() mutable {
        if (gate.open()) fn();
    });
}

template <typename Task, typename OnSuccess, typename OnError>
std::stop_source start_background(BackgroundRunner& runner, UiClock& clock, std::optional<OwnerToken> owner, Task task,
                                  OnSuccess on_success, OnError on_error) {
    return runner.start([&clock, owner = std::move(owner), task = std::move(task), on_success = std::move(on_success),
                         on_error = std::move(on_error)]() mutable {
        const CallbackGate gate{current_stop_token(), std::move(owner)};
        std::exception_ptr failure;
        try {
            using Result = std::invoke_result_t<Task&>;
            if constexpr (std::is_void_v<Result>) {
                task();
                post_through(clock, gate, std::move(on_success));
            } else {
                auto result = std::make_shared<Result>(task());
                post_through(clock, gate, [on_success = std::move(on_success), result]() mutable {
                    on_success(std::move(*result));
                });
            }
            return;
        } catch (...) {
            failure = std::current_exception();
        }
        log_background_failure(failure);
        // Moved, not copied: the worker keeps no share of the exception, which so ends on the UI
        // thread that reads it (a worker's late release raced that read as ThreadSanitizer sees it).
        post_through(clock, gate,
                     [on_error = std::move(on_error), failure = std::move(failure)]() mutable { on_error(failure); });
    });
}

}  // namespace detail

// What a worker has for its owner on the UI thread besides a task's own answer (a controller's
// status, a tick's body): posted through the same gate as run_in_background's callbacks, so `fn`
// is dropped there once `owner` has expired. Any thread.
template <typename Fn>
void post_to_owner(UiClock& clock, OwnerToken owner, Fn fn) {
    detail::post_through(clock, detail::CallbackGate{{}, std::move(owner)}, std::move(fn));
}

// Unowned: the callbacks may touch only what outlives the task (capture a shared_ptr to it).
// The returned source is kept (async/task_stops.hpp) or let go on purpose, never dropped.
template <typename Task, typename OnSuccess, typename OnError>
[[nodiscard]] std::stop_source run_in_background(BackgroundRunner& runner, UiClock& clock, Task task,
                                                 OnSuccess on_success, OnError on_error) {
    return detail::start_background(runner, clock, std::nullopt, std::move(task), std::move(on_success),
                                    std::move(on_error));
}

// Owned: the callbacks are dropped once `owner` has expired.
template <typename Task, typename OnSuccess, typename OnError>
[[nodiscard]] std::stop_source run_in_background(BackgroundRunner& runner, UiClock& clock, OwnerToken owner, Task task,
                                                 OnSuccess on_success, OnError on_error) {
    return detail::start_background(runner, clock, std::optional<OwnerToken>(std::move(owner)), std::move(task),
                                    std::move(on_success), std::move(on_error));
}

}  // namespace zbl
