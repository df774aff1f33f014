#pragma once
// The stop sources of the tasks one owner started, kept so that work which is superseded (a mode
// left, a screen entered anew) is stopped, not only its answers dropped: a stopped task's
// transfer ends within about a second. UI thread only.

#include <stop_token>
#include <utility>
#include <vector>

namespace zbl {

class TaskStops {
public:
    TaskStops() = default;
    ~TaskStops() { stop_all(); }
    TaskStops(const TaskStops&) = delete;
    TaskStops& operator=(const TaskStops&) = delete;

    // Keeps the source run_in_background (or a runner) returned.
    void keep(std::stop_source stop) { stops_.push_back(std::move(stop)); }
    // Asks every kept task to stop and forgets them.
    void stop_all() {
        for (std::stop_source& stop : stops_) stop.request_stop();
        stops_.clear();
    }
    size_t size() const { return stops_.size(); }

private:
    std::vector<std::stop_source> stops_;
};

}  // namespace zbl
