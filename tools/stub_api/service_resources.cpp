// The data resources of the stand-in service, scoped by the caller's active role.
#include "service.hpp"

namespace zbl::stub {

ApiReply Service::route_resource(const ApiRequest& request, const Caller&) {
    return error_reply(404, 404, "Not Found", "No route for " + request.method + " " + request.path + ".");
}

Json Service::match_results(long long) const { return Json::object(); }
std::string Service::match_etag(long long) const { return ""; }
void Service::set_match_results(long long, const Json&) {}
void Service::set_match_etag(long long, const std::string&) {}
void Service::set_match_editable(long long, bool) {}
void Service::bump_etag(long long, StoredResults& stored) { stored.etag = "\"v" + std::to_string(++etag_counter_) + "\""; }

}  // namespace zbl::stub
