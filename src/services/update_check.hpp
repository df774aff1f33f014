#pragma once
// Whether a newer program version is offered in the update manifest, and opening its download
// page. Installs nothing.

#include <array>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "services/service_error.hpp"

namespace zbl {

struct UpdateInfo {
    std::string version;  // offered version text; may be empty
    std::string notes;    // `notes`, else `changelog`
    std::string url;      // installer address (`url`, else `download_url`); carried, not used
    Json raw = Json::object();

    // The offered version is set and newer than the running one.
    bool available() const;
    // Where the user downloads new versions.
    std::string page_url() const;
};

std::string current_version();

// The three numbers a version text compares by: leading digits of the first three dotted parts.
std::array<long long, 3> parse_version(const std::string& text);

// Reads the manifest (default: the configured update URL) with a plain GET. Blocks; throws
// ServiceError for an unset address, an HTTP error status or a manifest that is not a JSON
// object, and TransportError when the server cannot be reached.
UpdateInfo check_for_update(const std::optional<std::string>& update_url = std::nullopt);

// No web browser could be started for the download page; what() says so in Czech with the
// address, for the user to open by hand.
class BrowserUnavailable : public ServiceError {
public:
    explicit BrowserUnavailable(std::string address);
    const std::string& address() const { return address_; }

private:
    std::string address_;
};

// Opens the download page (the record's, else the configured one) in the default browser and
// returns the address. Throws ServiceError when there is no address, BrowserUnavailable when no
// browser could be started.
std::string open_update_page(const UpdateInfo* update_info = nullptr);

}  // namespace zbl
