#include "ui/startup_probe.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace zbl::ui {

namespace {
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            watched->removeEventFilter(this);
            // After the paint has been handed to the window system.
            QTimer::singleShot(0, [] {
                std::printf("[ZBL] startup-probe rss_kb=%ld\n", resident_memory_kb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};
}  // namespace

void arm_startup_probe(QWidget* widget) {
    if (widget) new FirstPaint(widget);
}

long resident_memory_kb() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return static_cast<long>(counters.WorkingSetSize / 1024);
#else
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (statm >> size >> resident) return resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
    return 0;
}

}  // namespace zbl::ui
