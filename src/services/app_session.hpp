#pragma once
// The shared state of one program run: the API client, the signed-in user's profile and the
// navigation selection. Read and written from several threads; every read returns a whole value.

#include <mutex>
#include <optional>
#include <string>

#include "api/api_client.hpp"
#include "base/json.hpp"
#include "models/browse_records.hpp"

namespace zbl {

class AppSession {
public:
    explicit AppSession(std::optional<std::string> base_url = std::nullopt);

    ApiClient& client() { return client_; }

    std::optional<Json> user() const;
    void set_user(std::optional<Json> user);

    struct Selection {
        std::optional<Season> season;
        std::optional<Competition> competition;
        std::optional<Match> match;
    };
    // The three selections read together, so they always belong to one another.
    Selection selection() const;

    std::optional<Season> selected_season() const;
    std::optional<Competition> selected_competition() const;
    std::optional<Match> selected_match() const;

    // Selecting a season clears competition and match; selecting a competition clears the match.
    void select_season(std::optional<Season> season);
    void select_competition(std::optional<Competition> competition);
    void select_match(std::optional<Match> match);

    void clear();            // user and selection
    void clear_selection();  // selection only

    // The profile's name, else its e-mail, else the empty text.
    std::string user_label() const;

private:
    ApiClient client_;
    mutable std::mutex mutex_;
    std::optional<Json> user_;
    std::optional<Season> season_;
    std::optional<Competition> competition_;
    std::optional<Match> match_;
};

}  // namespace zbl
