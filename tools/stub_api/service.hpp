#pragma once
// The association service's behaviour behind the HTTP plumbing: accounts, tokens and refresh
// sessions, the data scoped by the active role, and the results resource. One mutex guards it all.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "stub_server.hpp"

namespace zbl::stub {

struct ApiRequest {
    std::string method;  // upper case
    std::string path;    // relative to /api/v1
    ParamList params;
    const HeaderMap& headers;
    std::string body;
};

struct ApiReply {
    int status = 200;
    std::optional<Json> body;  // nullopt: no body (204)
    std::vector<std::pair<std::string, std::string>> headers;
};

// The fixture with its generatedMatches rules expanded into matches.
Json with_generated_matches(const Json& fixture);

// An error answer in the API's format {error_code, code, title, detail}.
ApiReply error_reply(int status, int code, const std::string& title, const std::string& detail);

class Service {
public:
    Service(const Json& fixture, int token_lifetime_seconds, bool secure_cookie);

    ApiReply handle(const ApiRequest& request);

    void expire_access_tokens();
    void expire_access_token(const std::string& token);
    void revoke_refresh_cookies();
    void forget_sessions();
    void set_account_password(const std::string& email, const std::string& password);
    size_t live_session_count() const;
    size_t active_token_count() const;
    std::optional<std::string> token_account(const std::string& token) const;
    std::optional<Json> token_role_id(const std::string& token) const;

    Json match_results(long long match_id) const;
    std::string match_etag(long long match_id) const;
    void set_match_results(long long match_id, const Json& results);
    void set_match_etag(long long match_id, const std::string& etag);
    void set_match_editable(long long match_id, bool editable);

private:
    using Clock = std::chrono::steady_clock;

    struct Account {
        Json record;  // the fixture entry (email, password, name, roles, canSwitchRole, ...)
        std::string email;
    };
    struct LoginSession {  // one per login, named by its refresh cookie
        std::string email;
        Json role;  // the active role object
        bool revoked = false;
    };
    struct AccessToken {
        std::string refresh;  // the login session it belongs to
        Json role;            // the role it acts in (fixed when issued)
        Clock::time_point expires_at;
    };
    struct Caller {  // who a valid bearer token speaks for
        const Account* account = nullptr;
        Json role;
    };
    struct StoredResults {
        Json home = Json::array();
        Json away = Json::array();
        std::string etag;
        long long version = 0;
    };
    struct IdempotentAnswer {
        std::string body;  // the request body it answered, as compact JSON
        ApiReply reply;
    };

    // auth
    ApiReply login(const ApiRequest& request);
    ApiReply refresh(const ApiRequest& request);
    ApiReply logout(const ApiRequest& request);
    ApiReply me(const Caller& caller) const;
    ApiReply switch_role(const ApiRequest& request, const Caller& caller);
    std::optional<ApiReply> authenticate(const ApiRequest& request, Caller& caller) const;
    Json token_reply(const std::string& token) const;
    std::string issue_token(const std::string& refresh, const Json& role);
    const Account* find_account(const std::string& email) const;
    static std::optional<std::string> refresh_cookie(const ApiRequest& request);
    static std::optional<std::string> bearer_token(const ApiRequest& request);
    std::string cookie_header(const std::string& value, bool clear) const;

    // resources, each answering for the caller's active role
    ApiReply route_resource(const ApiRequest& request, const Caller& caller);
    ApiReply list_seasons(const ApiRequest& request) const;
    ApiReply list_competitions(const ApiRequest& request, const Caller& caller) const;
    ApiReply list_matches(const ApiRequest& request, const Caller& caller) const;
    ApiReply get_match(const ApiRequest& request, const Json& match) const;
    ApiReply get_lineup(const Json& match) const;
    ApiReply get_candidates(const ApiRequest& request, const Json& match) const;
    ApiReply get_editable(const Caller& caller, const Json& match) const;
    ApiReply get_team(const ApiRequest& request, long long team_id) const;
    ApiReply get_roster(const ApiRequest& request, long long team_id) const;
    ApiReply list_members(const ApiRequest& request) const;
    ApiReply get_results(const ApiRequest& request, const Json& match);
    ApiReply put_results(const ApiRequest& request, const Caller& caller, const Json& match);

    // scope: a club manager sees his club's teams' matches and their competitions
    bool team_in_scope(const Caller& caller, long long team_id) const;
    bool match_visible(const Caller& caller, const Json& match) const;
    bool competition_visible(const Caller& caller, const Json& competition) const;
    bool can_write(const Caller& caller, const Json& match) const;

    // views of the stored records in the API's shapes
    const Json* find_by_id(const std::string& kind, long long id) const;  // kind: "teams", ...
    const Json* find_match(long long id) const;
    Json club_view(long long club_id) const;
    Json team_view(long long team_id, bool with_club) const;
    Json competition_view(const Json& competition, bool with_season) const;
    Json member_view(const Json& member) const;
    Json person_view(long long member_id) const;
    Json match_view(const Json& match, const std::set<std::string>& includes) const;
    Json lineup_side_entries(const Json& match, const char* side, const std::string& shape) const;
    Json results_view(const Json& match, const StoredResults& stored, const std::set<std::string>& includes) const;
    Json results_side_view(const Json& match, bool home, const Json& players,
                           const std::set<std::string>& includes) const;
    StoredResults& results_of(long long match_id);
    void bump_etag(long long match_id, StoredResults& stored);
    // nullopt when body[side] is a valid list of player items
    std::optional<ApiReply> validate_results_side(const Json& body, const char* side) const;

    mutable std::mutex mutex_;
    int token_lifetime_;
    bool secure_cookie_;
    Json data_;  // clubs, teams, seasons, competitions, venues, members, matches; fixed after start
    std::map<std::string, std::map<long long, const Json*>> index_;  // kind -> id -> record in data_
    std::vector<Account> accounts_;
    std::map<std::string, LoginSession> sessions_;
    std::map<std::string, AccessToken> tokens_;
    std::map<long long, StoredResults> results_;
    std::map<long long, bool> editable_;
    std::map<std::string, IdempotentAnswer> idempotency_;
    long long etag_counter_ = 0;
};

}  // namespace zbl::stub
