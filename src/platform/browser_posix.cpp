#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "base/console_log.hpp"
#include "platform/browser.hpp"

extern char** environ;

namespace zbl {

bool open_in_browser(const std::string& url) {
    if (!is_browser_url(url)) return false;
    // Started directly with the address as its one argument: no shell ever sees the text.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        zbl_log("Prohlížeč nelze spustit (xdg-open): chyba {0}", rc);
        return false;
    }
    // Reaped in the background so no zombie is left; xdg-open returns once the browser runs.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace zbl
