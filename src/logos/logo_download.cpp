/*
 * Downloads one logo through a given HttpClient after checking the address. The check runs in two
 * stages: plain text tests on scheme, host and characters, then libcurl's own URL parser for host
 * and credentials. A failed check throws before any request is built.
 */
#include "logos/logo_download.hpp"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

#include "base/text.hpp"

namespace zbl {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

bool has_part(CURLU* url, CURLUPart what) {
    char* text = nullptr;
    // libcurl allocates the text, so curl_free must release it whatever the result.
    CURLUcode rc = curl_url_get(url, what, &text, 0);
    bool present = rc == CURLUE_OK && text && *text;
    curl_free(text);
    return present;
}

}  // namespace

bool is_logo_url(std::string_view url) {
    std::string lower = to_lower_ascii(url);
    const size_t authority = lower.rfind("http://", 0) == 0 ? 7 : lower.rfind("https://", 0) == 0 ? 8 : 0;
    // "https:///etc/passwd" has no host; curl's parser would take "etc" for one.
    if (authority == 0 || lower.size() == authority || lower[authority] == '/') return false;
    // As unsigned char, UTF-8 bytes above 0x7F pass; as signed ones they would be negative and
    // fail the test. NUL is refused too, so c_str() below hands over the whole address.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return false;
    return has_part(parsed.get(), CURLUPART_HOST) && !has_part(parsed.get(), CURLUPART_USER) &&
           !has_part(parsed.get(), CURLUPART_PASSWORD);
}

LogoBody fetch_logo(HttpClient& client, const std::string& url, size_t max_bytes) {
    if (!is_logo_url(url)) throw std::runtime_error("not an http(s) address");
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.redirects = RedirectPolicy::no_downgrade;
    request.max_body_bytes = max_bytes;
    HttpResult result = client.perform(request);
    // A redirect answer that was not followed ends here as well, since 3xx lies outside the
    // accepted range.
    if (result.status < 200 || result.status >= 300) throw std::runtime_error("HTTP " + std::to_string(result.status));
    LogoBody body;
    body.bytes = std::move(result.body);
    auto type = result.headers.find("Content-Type");
    if (type != result.headers.end()) body.content_type = type->second;
    return body;
}

}  // namespace zbl
