#pragma once
// The live upload's own sign-in: an API client of its own, signed in as the match's account and
// switched to the match's club, so that no other flow (opening another account's match, the
// all-accounts load, a sign-in elsewhere) can change whose token a results PUT carries.
//
// Thread rules: `sign_in` and `sign_out` make requests, so they run on workers; they are
// serialised with each other. `client()` is for the upload's own tasks.

#include <mutex>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "services/app_session.hpp"
#include "services/browse_service.hpp"

namespace zbl {

inline constexpr std::string_view UPLOAD_NO_PASSWORD_TEXT = "Účet zápasu nemá uložené heslo.";

class UploadSession {
public:
    explicit UploadSession(std::optional<std::string> base_url);
    UploadSession(const UploadSession&) = delete;
    UploadSession& operator=(const UploadSession&) = delete;

    ApiClient& client() { return session_.client(); }
    // The signed-in profile, or none.
    std::optional<Json> user() const { return session_.user(); }

    // Signs in as `account` (a stored account record) and switches to the club-manager role of
    // `club_id` when given, else to the account's only one. An earlier sign-in of this session is
    // signed out first. Without a password: AuthenticationError with UPLOAD_NO_PASSWORD_TEXT; a
    // refused password is the API's AuthenticationError too.
    Json sign_in(const Json& account, const std::optional<std::string>& password, std::optional<long long> club_id);
    // Tells the server too when it can, even after a stop was requested; never throws.
    void sign_out();

private:
    AppSession session_;
    BrowseService browse_;  // no selection store: the upload's match is fixed
    std::mutex mutex_;
};

}  // namespace zbl
