#include "api/api_test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zbl::test {

Json auth_fixture() {
    return Json::parse(R"({
      "accounts": [{
        "email": "spravce@kk-lanovka.cz", "password": "Tajne-Heslo-8472", "name": "Jana Dvořáková",
        "canSwitchRole": true, "defaultRoleId": 12,
        "roles": [
          {"id": 11, "value": "CLUB_MANAGER", "label": "Správce klubu", "extra": {"club": 5}},
          {"id": 12, "value": "PLAYER", "label": "Hráč"}
        ]
      }]
    })");
}

namespace {

int bound_loopback_socket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket() failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

int closed_loopback_port() {
    int port = 0;
    ::close(bound_loopback_socket(port));
    return port;
}

SilentListener::SilentListener() {
    fd_ = bound_loopback_socket(port_);
    if (::listen(fd_, 16) != 0) {
        ::close(fd_);
        throw std::runtime_error("listen() failed");
    }
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace zbl::test
