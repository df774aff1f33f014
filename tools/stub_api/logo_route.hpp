#pragma once
// Club logos served by the stand-in outside the API: per path a body with the Content-Type the
// test chooses (or none), a redirect, a status, a generated body of any size streamed in pieces,
// a delay or a hold. Counts the requests of every path it answers.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
struct Response;
}

namespace zbl::stub {

class RemoteStub;

struct LogoAnswer {
    int status = 200;
    std::string body;
    std::string content_type;  // empty: no Content-Type header
    std::vector<std::pair<std::string, std::string>> headers;
    // Instead of `body`: `generated_prefix` then zero bytes up to this many bytes in all, streamed
    // without ever being held whole.
    size_t generated_bytes = 0;
    std::string generated_prefix;
    double delay_seconds = 0.0;
    // Run on the server's thread before answering: a test holds the answer here.
    std::function<void()> hold;
};

// A redirect answer to `location`.
LogoAnswer logo_redirect(const std::string& location, int status = 302);

class LogoRoute {
public:
    void set(const std::string& path, LogoAnswer answer);
    void clear();
    // Requests answered for the path so far.
    size_t requests(const std::string& path) const;

    // The server's side: answers a path the route holds; false for every other path.
    bool serve(const std::string& path, httplib::Response& response);

private:
    friend class RemoteStub;

    mutable std::mutex mutex_;
    std::map<std::string, LogoAnswer> answers_;
    std::map<std::string, size_t> requests_;
    // Set where the stand-in runs in another process (the Windows build): the calls go there.
    RemoteStub* remote_ = nullptr;
};

}  // namespace zbl::stub
