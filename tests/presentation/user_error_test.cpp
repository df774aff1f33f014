/*
 * Checks how format_user_error turns an exception into a short Czech message and a technical
 * detail. Table tests pair failures built by hand with the expected message, using texts that
 * match several rules at once so that the order of the rules is pinned. The last test drives an
 * ApiClient into real failures, such as a closed port or a silent listener, and passes what it
 * throws to the same function.
 */
#include "presentation/user_error.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "api/api_client.hpp"
#include "api/api_test_support.hpp"
#include "api/auth.hpp"
#include "config/config.hpp"
#include "stub_api/stub_server.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

const std::string AUTH_MSG = "Neplatný e-mail nebo heslo, případně vypršelo přihlášení.";
const std::string FORBIDDEN_MSG = "Nemáte oprávnění k této operaci.";
const std::string NOT_FOUND_MSG = "Požadovaná data nebyla na serveru nalezena.";
const std::string SERVER_MSG = "Server ZBL je dočasně nedostupný. Zkuste to prosím později.";
const std::string RESOLVE_MSG =
    "Nelze se připojit k serveru ZBL.\nZkontrolujte internetové připojení a zkuste to znovu.";
const std::string CONNECTION_MSG = "Spojení se serverem ZBL selhalo.\nZkontrolujte internet a zkuste to znovu.";
const std::string TLS_MSG = "Zabezpečené připojení k serveru selhalo.";
// Two last-resort texts: this one replaces an ApiError text that is empty, reaches 180 characters
// or contains the pool name; UNEXPECTED_MSG does the same for other exceptions, where the limit is
// already 120.
const std::string API_GENERIC_MSG = "Požadavek na server ZBL se nepodařilo dokončit.";
const std::string UNEXPECTED_MSG = "Došlo k neočekávané chybě. Podrobnosti jsou v Detailu.";

// Appends the whole unit each time, so a letter of several UTF-8 bytes is never split; zero
// repetitions give an empty string.
std::string repeat(const std::string& unit, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// One row of a table test. The error is held through a pointer to the base class but keeps its
// dynamic type, which the formatter needs to tell an ApiError from a plain runtime_error; a
// std::exception held by value would be sliced.
struct RuleCase {
    const char* name;
    std::shared_ptr<std::exception> error;  // null: no failure object
    std::string expected;
};

template <typename E, typename... Args>
std::shared_ptr<std::exception> make(Args&&... args) {
    return std::make_shared<E>(std::forward<Args>(args)...);
}

TEST(FormatUserError, AppliesTheRulesInOrder) {
    // In UTF-8 this text takes 358 bytes. A byte count would put it over the limit of 180 and
    // yield the generic message, while its row expects the text itself; one more letter makes 180
    // and tips it over.
    const std::string cs179 = repeat("č", 179);  // characters, not bytes, count
    // Several rows fit two rules, and the expected message names the winner: status 403 with
    // "timed out" is forbidden, not a connection failure, and "Max retries exceeded
    // (NameResolutionError)" is a resolution failure although the first words alone mean a
    // connection one. Reordering the rules breaks these rows.
    const RuleCase cases[] = {
        {"auth error 403", make<AuthenticationError>("zakázáno", 403), FORBIDDEN_MSG},
        {"auth error without status", make<AuthenticationError>("Nejste přihlášeni."), AUTH_MSG},
        {"api 401", make<ApiError>("HTTP 401", 401), AUTH_MSG},
        {"api 403 before 404 and tokens", make<ApiError>("timed out", 403), FORBIDDEN_MSG},
        {"api 404 before tokens", make<ApiError>("read timed out", 404), NOT_FOUND_MSG},
        {"api 500", make<ApiError>("HTTP 500 | API vrátilo chybu", 500), SERVER_MSG},
        {"api 503", make<ApiError>("x", 503), SERVER_MSG},
        {"resolution before API text", make<ApiError>("Síťová chyba: getaddrinfo failed"), RESOLVE_MSG},
        {"errno -3", make<std::runtime_error>("[Errno -3] Temporary failure"), RESOLVE_MSG},
        {"resolution before connection", make<ApiError>("Max retries exceeded (NameResolutionError)"), RESOLVE_MSG},
        {"connection before TLS", make<std::runtime_error>("Max Retries Exceeded ... SSL handshake"), CONNECTION_MSG},
        {"timeout token", make<ApiError>("Síťová chyba: ConnectTimeout"), CONNECTION_MSG},
        {"tls", make<ApiError>("Síťová chyba: CERTIFICATE_VERIFY_FAILED"), TLS_MSG},
        {"api 422 with 179 characters", make<ApiError>(cs179, 422), cs179},
        {"api 422 with 180 characters", make<ApiError>(cs179 + "č", 422), API_GENERIC_MSG},
        {"api text with the pool name", make<ApiError>("HTTPSConnectionPool(host='x')", 409), API_GENERIC_MSG},
        {"api error with empty text", make<ApiError>("", 412), API_GENERIC_MSG},
        {"api 409 shows its text", make<ApiError>("HTTP 409 | Zápas je uzavřen", 409), "HTTP 409 | Zápas je uzavřen"},
        {"other with 119 characters", make<std::runtime_error>(repeat("ř", 119)), repeat("ř", 119)},
        {"other with 120 characters", make<std::runtime_error>(repeat("ř", 120)), UNEXPECTED_MSG},
        {"other with the pool name", make<std::runtime_error>("HTTPSConnectionPool"), UNEXPECTED_MSG},
        {"other empty", make<std::runtime_error>(""), UNEXPECTED_MSG},
        {"service message", make<std::runtime_error>("Není vybrán zápas."), "Není vybrán zápas."},
        {"no failure", nullptr, UNEXPECTED_MSG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_user_error(c.error.get()).message, c.expected) << c.name;
    }
}

TEST(FormatUserError, ContextGoesIntoTheDetailOnly) {
    ApiError error("HTTP 409 | Zápas je uzavřen", 409);
    UserError shown = format_user_error(error, "match_select");
    EXPECT_EQ(shown.message, "HTTP 409 | Zápas je uzavřen");
    EXPECT_EQ(shown.technical, "[match_select]\nHTTP 409 | Zápas je uzavřen");
    EXPECT_EQ(format_user_error(error).technical, "HTTP 409 | Zápas je uzavřen");
    EXPECT_EQ(format_user_error(static_cast<const std::exception*>(nullptr), "login").technical, "[login]");

    // The length limit applies before the context line is added.
    std::string text(178, 'x');
    // Brackets, context and line break add 24 characters, so 178 would become 202 and exceed the
    // limit of 180 if the combined text were measured.
    EXPECT_EQ(format_user_error(ApiError(text, 400), "a_rather_long_context").message, text);

    std::exception_ptr none;
    EXPECT_EQ(format_user_error(none).message, UNEXPECTED_MSG);
    // A thrown int has no what(), so the detail carries a fixed phrase below the context line.
    UserError odd = format_user_error(std::make_exception_ptr(42), "autostart");
    EXPECT_EQ(odd.message, UNEXPECTED_MSG);
    EXPECT_EQ(odd.technical, "[autostart]\nunknown exception (not derived from std::exception)");
}

// A transport failure's kind decides before any word of its text; failures without a kind still go
// by the text.
TEST(FormatUserError, TheTransportKindDecidesBeforeTheText) {
    const std::string misleading = "certificate timed out getaddrinfo failed";
    // Where text and kind disagree, the kind wins: "ssl" means TLS in the row without a kind, yet
    // with connect or timeout it must give the connection message. A short text would normally be
    // shown as it is, but too_large replaces it. A status ranks above both, as 503 with timeout
    // shows.
    const RuleCase cases[] = {
        {"resolve", make<ApiError>(misleading, std::nullopt, Json::object(), TransportKind::resolve), RESOLVE_MSG},
        {"connect", make<ApiError>("ssl", std::nullopt, Json::object(), TransportKind::connect), CONNECTION_MSG},
        {"timeout", make<ApiError>("ssl", std::nullopt, Json::object(), TransportKind::timeout), CONNECTION_MSG},
        {"tls", make<ApiError>("connection refused", std::nullopt, Json::object(), TransportKind::tls), TLS_MSG},
        {"aborted", make<ApiError>("timed out", std::nullopt, Json::object(), TransportKind::aborted),
         "Požadavek byl přerušen."},
        {"too large", make<ApiError>("short text", std::nullopt, Json::object(), TransportKind::too_large),
         API_GENERIC_MSG},
        {"redirect refused", make<ApiError>("short", std::nullopt, Json::object(), TransportKind::redirect_refused),
         API_GENERIC_MSG},
        {"plain transport error", make<TransportError>("whatever", TransportKind::tls), TLS_MSG},
        {"other kind goes by the text",
         make<ApiError>("Síťová chyba: timed out", std::nullopt, Json::object(), TransportKind::other), CONNECTION_MSG},
        {"no kind goes by the text", make<ApiError>("Síťová chyba: ssl"), TLS_MSG},
        {"a status still wins", make<ApiError>("x", 503, Json::object(), TransportKind::timeout), SERVER_MSG},
    };
    for (const auto& c : cases) EXPECT_EQ(format_user_error(c.error.get()).message, c.expected) << c.name;
}

// The client's real transport failures land in the rule meant for them.
TEST(FormatUserError, ClassifiesTheClientsRealTransportFailures) {
    // Returns the message for the ApiError that the request raises. A request that succeeds gives
    // "no failure", which equals none of the expected messages, so the comparison fails visibly;
    // other exception types are not caught here and fail the test themselves.
    auto failure_of = [](ApiClient& client) -> std::string {
        RequestOptions options;
        options.auth_required = false;
        try {
            client.get("/auth/me", {}, options);
        } catch (const ApiError& e) {
            return format_user_error(e).message;
        }
        return "no failure";
    };
    {
        ApiClient client("http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/api/v1");
        EXPECT_EQ(failure_of(client), CONNECTION_MSG) << "closed port";
    }
    {
        // The .invalid top-level domain is reserved and has no real hosts, so the lookup itself
        // fails.
        ApiClient client("http://neexistuje.invalid/api/v1");
        EXPECT_EQ(failure_of(client), RESOLVE_MSG) << "unknown host";
    }
    {
        test::SilentListener silent;
        ApiClient client(silent.url());
        // The listener gives no answer, so a timeout has to end the request; short values keep the
        // test quick.
        client.set_timeouts({std::chrono::seconds(2), std::chrono::seconds(1)});
        EXPECT_EQ(failure_of(client), CONNECTION_MSG) << "no answer";
    }
    // Wine's Schannel accepts the stand-in's self-signed certificate: that case is for a real Windows.
    if (!test::running_under_wine()) {
        stub::StubOptions options;
        options.https = true;
        stub::StubServer server(test::auth_fixture(), options);
        ApiClient client(server.base_url());
        EXPECT_EQ(failure_of(client), TLS_MSG) << "self-signed certificate";
    }
    {
        // Here the server does answer, so the message must come from the refused sign-in rather
        // than from a transport kind.
        stub::StubServer server(test::auth_fixture());
        ApiClient client(server.base_url());
        try {
            login(client, test::MANAGER_EMAIL, "spatne");
            ADD_FAILURE() << "wrong password must fail";
        } catch (const ApiError& e) {
            EXPECT_EQ(format_user_error(e, "login").message, AUTH_MSG);
        }
    }
}

}  // namespace
}  // namespace zbl
