#pragma once
// The stop sources of the tasks one owner started, kept so that work which is superseded (a newer
// load, a mode left, an owner gone) is stopped, not only its answers dropped: a stopped task's
// transfer ends within about a second. Every source run_in_background returns is kept in one of
// these, or let go on purpose with `let_finish`. UI thread only.

#include <stop_token>
#include <utility>
#include <vector>

namespace zbl {

// Every task of an owner (or of one mode of it), stopped together. Finished tasks' sources are
// kept too (a stop reaches nothing then): use it for work the user starts by hand, or clear it
// with `stop_all` when the mode ends.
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

// The one current task of a kind (the latest load, save or check): a newer task stops the older,
// and the owner's end stops the last.
class TaskSlot {
public:
    TaskSlot() = default;
    ~TaskSlot() { stop(); }
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;

    // Stops the task kept before (a finished one is not affected) and keeps `stop` instead.
    void replace(std::stop_source stop) {
        this->stop();
        current_ = std::move(stop);
    }
    void stop() {
        current_.request_stop();  // a source without a state ignores it
        current_ = std::stop_source(std::nostopstate);
    }
    bool holds() const { return current_.stop_possible(); }

private:
    // No optional around it: GCC 12 at -O1 took the optional's empty source for uninitialised.
    std::stop_source current_{std::nostopstate};
};

// Work that must run to its end on purpose (a sign-out the service has to hear): its source is
// let go here, and the call site says why. The runner's shutdown still asks it to stop.
inline void let_finish(std::stop_source) {}

}  // namespace zbl
