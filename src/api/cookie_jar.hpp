#pragma once
// The one cookie jar shared by every curl handle of a client. Cookies travel as curl's Netscape
// lines: copied into a handle before a transfer, and the handle's changes merged back after it.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace zbl {

class CookieJar {
public:
    struct Snapshot {
        std::vector<std::string> lines;
        std::uint64_t generation = 0;
    };

    Snapshot snapshot() const;

    // Applies what one transfer changed (cookies set, replaced or dropped between `before` and
    // `after`) without undoing what parallel transfers did meanwhile. After a clear() that
    // happened since the snapshot, the transfer's changes are discarded.
    void merge(const Snapshot& before, const std::vector<std::string>& after);

    bool empty() const;
    void clear();

private:
    using Key = std::tuple<std::string, std::string, std::string>;  // domain, path, name
    static bool parse_key(const std::string& line, Key& key);
    static std::map<Key, std::string> index(const std::vector<std::string>& lines);

    mutable std::mutex mutex_;
    std::map<Key, std::string> cookies_;
    std::uint64_t generation_ = 0;
};

}  // namespace zbl
