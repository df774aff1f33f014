#pragma once
// A host of stand-in servers for test processes that cannot run one themselves (the Windows test
// programs under Wine): a small HTTP control service on a loopback port that makes and ends
// StubServer instances, each on its own port, and forwards every call of the StubServer class.
// POST /call with {"op": ..., "server": id, ...} answers {"result": ...}, or 400 {"error": ...}.
// A fault rule's before_answer and a logo's hold become hooks: the host parks such a request,
// hands it out through the "held" call, and answers once the test process sent "release".

#include <memory>

namespace zbl::stub {

class HostControl {
public:
    explicit HostControl(int port = 0);  // 0: an ephemeral port
    ~HostControl();
    HostControl(const HostControl&) = delete;
    HostControl& operator=(const HostControl&) = delete;

    int port() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zbl::stub
