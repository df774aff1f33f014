#pragma once
// The stand-in's control calls as JSON, between a test process and a host that runs its servers
// (zbl-stub-api --host-control): what a request recorded, a fault rule, a logo answer, the
// options. Bodies go as Base64, since they may be any bytes. A callback cannot cross processes:
// it goes as a hook number, and the host parks the request until the test ran its callback.

#include <string>

#include "base/json.hpp"
#include "stub_api/logo_route.hpp"
#include "stub_api/stub_server.hpp"

namespace zbl::stub {

// The environment variable naming the host, e.g. http://127.0.0.1:41234 (scripts/windows-tests).
inline constexpr const char* STUB_HOST_VARIABLE = "ZBL_STUB_HOST";

Json request_to_wire(const RecordedRequest& request);
RecordedRequest request_from_wire(const Json& wire);

// hook: 0 for none. A rule's before_answer is left out (its hook number stands in).
Json fault_to_wire(const FaultRule& rule, long long hook);
FaultRule fault_from_wire(const Json& wire, long long& hook);

Json logo_to_wire(const LogoAnswer& answer, long long hook);
LogoAnswer logo_from_wire(const Json& wire, long long& hook);

Json options_to_wire(const StubOptions& options);
StubOptions options_from_wire(const Json& wire);

// A member that must be there, of the given kind; throws std::runtime_error naming it otherwise.
const Json& wire_member(const Json& wire, const char* name);

}  // namespace zbl::stub
