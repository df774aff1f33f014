#include "services/upload_session.hpp"

#include <stop_token>

#include "api/auth.hpp"
#include "base/cancellation.hpp"
#include "base/console_log.hpp"
#include "base/text.hpp"

namespace zbl {

UploadSession::UploadSession(std::optional<std::string> base_url) : session_(std::move(base_url)), browse_(session_) {}

Json UploadSession::sign_in(const Json& account, const std::optional<std::string>& password,
                            std::optional<long long> club_id) {
    // Nothing to sign in with is as final as a refused password: trying again cannot help.
    const Json* email = json_member(account, "email");
    if (!email || !email->is_string() || trim(email->get<std::string>()).empty() || !password || password->empty())
        throw AuthenticationError(std::string(UPLOAD_NO_PASSWORD_TEXT));
    std::lock_guard lock(mutex_);
    if (session_.client().is_authenticated() || session_.client().has_cookies()) {
        StopTokenScope unstoppable{std::stop_token{}};
        browse_.logout();
    }
    Json profile = browse_.login_account(account, password);
    if (club_id) profile = browse_.switch_to_club(Json(*club_id)).value_or(profile);
    return profile;
}

void UploadSession::sign_out() {
    std::lock_guard lock(mutex_);
    if (!session_.client().is_authenticated() && !session_.client().has_cookies()) return;
    // The server's session must end even when the upload was stopped mid-request.
    StopTokenScope unstoppable{std::stop_token{}};
    try {
        browse_.logout();
    } catch (const std::exception& e) {
        zbl_log_exc("odhlášení odesílání selhalo", &e);
    }
}

}  // namespace zbl
