#pragma once
// For the start-up benchmark: once `widget` has painted its first frame, prints one line
// "[ZBL] startup-probe rss_kb=<resident memory>" and quits the application. Armed by the program
// when ZBL_STARTUP_PROBE is set (to anything but "settled"); the benchmark arms it on a blank
// window the same way.

class QWidget;

namespace zbl::ui {

inline constexpr const char* STARTUP_PROBE_ENV = "ZBL_STARTUP_PROBE";
// The value of ZBL_STARTUP_PROBE that asks for the settled probe instead.
inline constexpr const char* STARTUP_PROBE_SETTLED = "settled";

void arm_startup_probe(QWidget* widget);

class Shell;

// For the start-up tests: once the automatic sign-in's moment has passed and no background task
// runs, prints one line "[ZBL] startup-probe settled screen=<name> usable=<0|1> dialogs=<count>
// titles=<title|…> messages=<message|…>" (line breaks as "\n") and quits the application. usable:
// the window is shown and its current screen takes input. A start that does not settle within
// 30 s prints the line with "timeout=1" first.
void arm_settled_probe(Shell& shell);

// Resident memory of this process in KiB (0 where it cannot be read).
long resident_memory_kb();

}  // namespace zbl::ui
