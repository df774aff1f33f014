#pragma once
// What the API tests share: a stand-in data set, and loopback ports that refuse connections or
// never answer.

#include <string>

#include "api/api_client.hpp"
#include "base/json.hpp"

namespace zbl::test {

inline constexpr const char* MANAGER_EMAIL = "spravce@kk-lanovka.cz";
inline constexpr const char* MANAGER_PASSWORD = "Tajne-Heslo-8472";

// One club manager who can also act as a player.
Json auth_fixture();

// A loopback port where nothing listens (connections are refused).
int closed_loopback_port();

// Listens on a loopback port and accepts connections at the TCP level, but never reads or
// answers: a server that never answers.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }

private:
    long long fd_ = -1;  // a socket (a SOCKET handle on Windows)
    int port_ = 0;
};

}  // namespace zbl::test
