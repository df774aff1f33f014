/*
 * Runs callbacks on the receiver's thread through Qt's event loop, either queued with `post` or
 * timed by a QTimer. Timers are looked up by id in `timers_`, so firing and cancelling agree on
 * what still exists. The mutex covers `post` and the shutdown flag but not the timer map, so timer
 * calls belong on the receiver's thread.
 */
#include "ui/qt_ui_clock.hpp"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/guarded_edge.hpp"

namespace zbl::ui {

namespace {
int to_msec(double seconds) {
    // Written as a negation so that NaN also gives 0. Otherwise 0.25 s becomes 250 ms, and long
    // delays stop at INT32_MAX.
    if (!(seconds > 0)) return 0;
    return static_cast<int>(std::min(std::llround(seconds * 1000.0), static_cast<long long>(INT32_MAX)));
}
}  // namespace

QtUiClock::QtUiClock() : receiver_(std::make_unique<QObject>()) {}

QtUiClock::~QtUiClock() {
    {
        // A `post` under way finishes before the flag changes, and later ones see it, so none
        // reaches a receiver already destroyed.
        std::lock_guard lock(post_mutex_);
        alive_ = false;
    }
    for (auto& [id, t] : timers_) delete t.timer;
    timers_.clear();
    // Queued calls addressed to the receiver die with it.
    receiver_.reset();
}

void QtUiClock::post(Callback fn) {
    std::lock_guard lock(post_mutex_);
    if (!alive_) return;
    // Queued even when called on the receiver's own thread, so `fn` does not run inside `post`.
    QMetaObject::invokeMethod(
        receiver_.get(), [fn = std::move(fn)] { guarded("UI clock post", fn); }, Qt::QueuedConnection);
}

UiClock::TimerId QtUiClock::call_later(double delay_sec, Callback fn) { return start(delay_sec, false, std::move(fn)); }

UiClock::TimerId QtUiClock::call_every(double interval_sec, Callback fn) {
    return start(interval_sec, true, std::move(fn));
}

UiClock::TimerId QtUiClock::start(double seconds, bool repeat, Callback fn) {
    const TimerId id = next_id_++;
    auto* timer = new QTimer(receiver_.get());
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(to_msec(seconds));
    // The id, not the entry, is captured: after a cancel, the lookup in `fire` finds nothing.
    QObject::connect(timer, &QTimer::timeout, receiver_.get(), [this, id] { fire(id); });
    timers_.emplace(id, Timer{timer, std::make_shared<Callback>(std::move(fn)), repeat});
    timer->start();
    return id;
}

void QtUiClock::fire(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // Held here: the callback may cancel its own timer, which drops the entry.
    const std::shared_ptr<Callback> fn = it->second.fn;
    const bool it_repeats = it->second.repeat;
    // A one-shot entry goes before its callback runs, so cancelling that id from inside is a
    // harmless no-op.
    if (!it_repeats) {
        it->second.timer->deleteLater();
        timers_.erase(it);
    }
    if (*fn) guarded(it_repeats ? "UI clock repeating timer" : "UI clock timer", *fn);
}

void QtUiClock::cancel(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second.timer->stop();
    // Never deleted inside its own timeout signal.
    it->second.timer->deleteLater();
    timers_.erase(it);
}

}  // namespace zbl::ui
