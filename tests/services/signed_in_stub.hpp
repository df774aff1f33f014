#pragma once
// A stand-in service with one signed-in client, and scripted answers for the routes a test reads.

#include <string>
#include <vector>

#include "api/api_client.hpp"
#include "base/json.hpp"
#include "stub_api/stub_server.hpp"

namespace zbl::test {

class SignedInStub {
public:
    SignedInStub();

    // The next request to `path` (any query) is answered with `status` and `body` (none for 204).
    void answer(const std::string& method, const std::string& path, Json body, int status = 200,
                std::vector<std::pair<std::string, std::string>> headers = {});

    // Requests received since sign-in, as "METHOD /path".
    std::vector<std::string> calls() const;
    std::vector<stub::RecordedRequest> requests() const { return server.requests(); }

    stub::StubServer server;
    ApiClient client;
};

}  // namespace zbl::test
