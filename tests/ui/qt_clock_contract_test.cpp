// The Qt clock against the clock contract every UiClock must meet, on a real event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "support/ui_clock_contract.hpp"
#include "ui/qt_ui_clock.hpp"

namespace zbl::test {
namespace {

// Real time drives this harness: the clock's callbacks run only while run_for or run_until turns
// the event loop.
class QtClockHarness : public UiClockHarness {
public:
    UiClock& clock() override { return clock_; }
    double now() override { return static_cast<double>(steady_.nsecsElapsed()) / 1e9; }
    void run_for(double seconds) override {
        QElapsedTimer elapsed;
        elapsed.start();
        // Whole milliseconds: 0.25 s gives 250, and anything under 1 ms gives 0, where the do loop
        // still turns the events once.
        const qint64 until = static_cast<qint64>(seconds * 1000.0);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        } while (elapsed.elapsed() < until);
        QCoreApplication::processEvents();
    }
    bool run_until(const std::function<bool()>& done) override {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > 20000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    bool exact() const override { return false; }

private:
    ui::QtUiClock clock_;
    // Started during construction, since now() needs a running timer to measure from.
    QElapsedTimer steady_ = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
};

// A factory is registered instead of a harness, because this line runs at static initialisation,
// before the Qt application exists; the clock is built when the factory is called.
INSTANTIATE_TEST_SUITE_P(QtClock, UiClockContract, ::testing::Values(UiClockHarnessFactory([] {
                             return std::unique_ptr<UiClockHarness>(new QtClockHarness);
                         })));

}  // namespace
}  // namespace zbl::test
