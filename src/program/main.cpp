// The program entry: the version switch, the toolkit settings, one running copy per data folder,
// then the shell until its window has closed.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/console_log.hpp"
#include "config/config.hpp"
#include "config/version.hpp"
#include "ui/app_window.hpp"
#include "ui/guarded_edge.hpp"
#include "ui/shell.hpp"
#include "ui/screen.hpp"
#include "ui/screen_manager.hpp"
#include "ui/single_instance.hpp"
#include "ui/startup_probe.hpp"
#include "ui/toolkit_settings.hpp"

int main(int argc, char** argv) {
    // Before any window or library start-up: packaging asks for the version alone.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("ZBLApi %s\n", zbl::CURRENT_VERSION);
            return 0;
        }

    zbl::ui::apply_toolkit_settings();
    zbl::ui::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZBLApi"));
    QApplication::setApplicationVersion(QString::fromLatin1(zbl::CURRENT_VERSION));

    zbl::ui::SingleInstance instance(zbl::config().DATA_DIR);
    try {
        switch (instance.start()) {
            case zbl::ui::SingleInstance::Start::first: break;
            case zbl::ui::SingleInstance::Start::other_raised:
                zbl::zbl_log("already running: the running window was brought to the front");
                return 0;
            case zbl::ui::SingleInstance::Start::other_silent:
                zbl::zbl_log("already running: the running copy did not answer");
                return 0;
        }
    } catch (const std::exception& e) {
        // Without a lock the program still starts: a data folder that cannot hold the file will
        // fail the stores' writes visibly anyway.
        zbl::zbl_log_exc("single instance lock", &e);
    }

    int status = 0;
    {
        zbl::ui::Shell shell;
        QObject::connect(&instance, &zbl::ui::SingleInstance::raise_requested, &shell.window(),
                         &zbl::ui::AppWindow::bring_to_front);
        QObject::connect(&shell.window(), &zbl::ui::AppWindow::quit_confirmed, &app, &QCoreApplication::quit);
        if (qEnvironmentVariable(zbl::ui::STARTUP_PROBE_ENV) == QLatin1String(zbl::ui::STARTUP_PROBE_SETTLED))
            zbl::ui::arm_settled_probe(shell);
        else if (qEnvironmentVariableIsSet(zbl::ui::STARTUP_PROBE_ENV))
            zbl::ui::arm_startup_probe(shell.window().screens()->current_screen());
        shell.start();
        status = app.exec();
        shell.shutdown();
    }
    return status;
}
