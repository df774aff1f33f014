// A blank Qt window of the program's size with the start-up probe armed: what scripts/windows-startup
// measures the program's start-up beside.
#include <QApplication>
#include <QWidget>

#include "ui/app_window.hpp"
#include "ui/startup_probe.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(zbl::ui::WINDOW_WIDTH, zbl::ui::WINDOW_HEIGHT);
    zbl::ui::arm_startup_probe(&window);
    window.show();
    return app.exec();
}
