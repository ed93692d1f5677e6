// The update request: the manifest's reading rules, and whole requests against the HTTPS server on
// loopback, each with its texts in German and in English.

#include "tls_loopback_server.h"

#include "qz/editor_app/translation.h"
#include "qz/editor_app/update_request.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>

using namespace qz;
using namespace qz::editor_app;
using namespace qz::editor_app::test;
using namespace std::chrono_literals;

namespace {

// Runs the manifest reader and whole update requests through tables of cases and compares the
// results in German and in English. A case holds its outcome as an Expect;
// expect_in_both_languages sets the language, calls the case's function and compares, once per
// language. read_update_manifest gets its bodies directly, while check_for_updates talks to a
// TlsLoopbackServer that is shaped by the case's setup steps. The language is shared state and is
// back at German after each case.
const std::filesystem::path kData = QZ_TEST_DATA;

// The result in both languages: the manifest, or the German and the English error text.
struct Expect {
    std::optional<UpdateInfo> info;
    std::string german, english;
};

Expect info(std::string version, std::string url, std::string notes) {
    return {UpdateInfo{std::move(version), std::move(url), std::move(notes)}, {}, {}};
}
Expect error(std::string german, std::string english) {
    return {std::nullopt, std::move(german), std::move(english)};
}

// Runs `run` in German and then in English and compares with `expect`.
void expect_in_both_languages(const std::string& name, const Expect& expect,
                              const std::function<Result<UpdateInfo>()>& run) {
    // run is called once per language, so it must build its state anew each time. The language is
    // set before it, because the error text is made during the call.
    for (bool english_mode : {false, true}) {
        set_english(english_mode);
        Result<UpdateInfo> r = run();
        if (expect.info && r) EXPECT_EQ(*r, *expect.info) << name;
        else if (expect.info) ADD_FAILURE() << name << ": " << r.error().message;
        else if (r) ADD_FAILURE() << name << ": read as a manifest";
        else EXPECT_EQ(r.error().message, english_mode ? expect.english : expect.german) << name;
    }
    set_english(false);
}

// nested(2) gives [[]]. The object around the arrays is one level more, so nested(127) reaches 128
// levels and nested(128) reaches 129.
std::string nested(int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); }

TEST(UpdateManifest, ReadingRules) {
    const std::string three = R"("version":"0.3.0","url":"https://127.0.0.1/dl","notes":"Neu")";
    // Columns count from 1 and name the last byte read when the error is known. In {"version":3
    // the 3 is column 12, and the null one case later ends at column 25. A member that comes twice
    // is refused at the closing quote of its second name, column 33, before its value. A missing
    // member is known only at the closing brace, column 28 in the first such case. Empty input
    // gives column 0, as nothing was read.
    struct Case {
        const char* name;
        // In the two cases nested too deeply, the bytes before the first bracket decide the
        // column. With 42 of them the refused bracket, the 128th, is at 42 + 128 = 170; with 8 it
        // is at 136. The second case has 100000 brackets, so its column shows that reading stopped
        // at the limit.
        std::string body;
        Expect expect;
    } cases[] = {
        {"an object", "{" + three + "}", info("0.3.0", "https://127.0.0.1/dl", "Neu")},
        {"members in any order, escapes decoded", R"({"notes":"caf\u00e9\n","url":"","version":"v1"})",
         info("v1", "", "café\n")},
        {"other members of any kind ignored, also twice",
         R"({"x":1,"version":"1","x":[{"y":null}],"url":"u","z":-1.5e3,"notes":"n","w":true,"x":"again"})",
         info("1", "u", "n")},
        {"an array of three strings", R"(["0.3.0","u","n"])", info("0.3.0", "u", "n")},
        {"whitespace around it", " \t\r\n{" + three + "} \t\r\n", info("0.3.0", "https://127.0.0.1/dl", "Neu")},
        {"128 levels open at once", R"({"version":"1","url":"","notes":"","deep":)" + nested(127) + "}",
         info("1", "", "")},

        {"a missing member, named, placed at the closing brace", R"({"version":"0.3.0","url":""})",
         error("Feld „notes“ fehlt in Zeile 1, Spalte 28", "Missing field \"notes\" at line 1 column 28")},
        {"the first missing member in the order version, url, notes", "{}",
         error("Feld „version“ fehlt in Zeile 1, Spalte 2", "Missing field \"version\" at line 1 column 2")},
        {"lines and columns", "{\n  \"version\": \"1\",\n  \"notes\": \"\"\n}",
         error("Feld „url“ fehlt in Zeile 4, Spalte 1", "Missing field \"url\" at line 4 column 1")},
        {"a member twice", R"({"version":"1","url":"","version":"2","notes":""})",
         error("Feld „version“ kommt doppelt vor in Zeile 1, Spalte 33",
               "Duplicate field \"version\" at line 1 column 33")},
        {"a number where a string belongs", R"({"version":3,"url":"","notes":""})",
         error("Feld „version“ ist kein Text in Zeile 1, Spalte 12",
               "Field \"version\" is not a string at line 1 column 12")},
        {"null where a string belongs", R"({"version":"1","url":null,"notes":""})",
         error("Feld „url“ ist kein Text in Zeile 1, Spalte 25", "Field \"url\" is not a string at line 1 column 25")},
        {"an object where a string belongs", R"({"version":"1","url":"","notes":{}})",
         error("Feld „notes“ ist kein Text in Zeile 1, Spalte 33",
               "Field \"notes\" is not a string at line 1 column 33")},
        {"an array of two", R"(["1","u"])",
         error("Die Liste muss genau drei Texte enthalten in Zeile 1, Spalte 9",
               "The array must hold exactly three strings at line 1 column 9")},
        {"an array of four", R"(["1","u","n","x"])",
         error("Die Liste muss genau drei Texte enthalten in Zeile 1, Spalte 16",
               "The array must hold exactly three strings at line 1 column 16")},
        {"an array with a number", R"(["1",2,"n"])",
         error("Element 2 der Liste ist kein Text in Zeile 1, Spalte 6",
               "Element 2 of the array is not a string at line 1 column 6")},
        {"an array with an array", R"(["1","u",[]])",
         error("Element 3 der Liste ist kein Text in Zeile 1, Spalte 10",
               "Element 3 of the array is not a string at line 1 column 10")},
        {"a string", R"("0.3.0")",
         error("Das Manifest ist weder ein Objekt noch eine Liste von drei Texten in Zeile 1, Spalte 7",
               "The manifest is neither an object nor an array of three strings at line 1 column 7")},
        {"a number", "42",
         error("Das Manifest ist weder ein Objekt noch eine Liste von drei Texten in Zeile 1, Spalte 2",
               "The manifest is neither an object nor an array of three strings at line 1 column 2")},
        {"text after it", "{" + three + "} x",
         error("Text nach dem Manifest in Zeile 1, Spalte 64", "Trailing characters after the manifest at line 1 column 64")},
        {"a second manifest after it", R"(["1","u","n"]["1","u","n"])",
         error("Text nach dem Manifest in Zeile 1, Spalte 14", "Trailing characters after the manifest at line 1 column 14")},
        {"129 levels open at once", R"({"version":"1","url":"","notes":"","deep":)" + nested(128) + "}",
         error("Zu tief verschachtelt (mehr als 128 Stufen) in Zeile 1, Spalte 170",
               "Nested too deeply (more than 128 levels) at line 1 column 170")},
        {"nesting far beyond the limit", R"({"deep":)" + nested(100000) + "}",
         error("Zu tief verschachtelt (mehr als 128 Stufen) in Zeile 1, Spalte 136",
               "Nested too deeply (more than 128 levels) at line 1 column 136")},
        {"invalid UTF-8 in a string", "{\"version\":\"1\xff\",\"url\":\"\",\"notes\":\"\"}",
         error("Ungültiges UTF-8 in Zeile 1, Spalte 14", "Invalid UTF-8 at line 1 column 14")},
        {"invalid UTF-8 in an ignored member", "{\"x\":\"\xc3\x28\"}",
         error("Ungültiges UTF-8 in Zeile 1, Spalte 8", "Invalid UTF-8 at line 1 column 8")},
        {"cut off", R"({"version":"1","url")",
         error("Unerwartetes Ende der Daten in Zeile 1, Spalte 20", "Unexpected end of data at line 1 column 20")},
        {"empty", "", error("Unerwartetes Ende der Daten in Zeile 1, Spalte 0", "Unexpected end of data at line 1 column 0")},
        {"a missing colon", R"({"version" "1"})",
         error("Ungültiges JSON in Zeile 1, Spalte 14", "Invalid JSON at line 1 column 14")},
        {"a comment", R"({/* */"version":"1","url":"","notes":""})",
         error("Ungültiges JSON in Zeile 1, Spalte 2", "Invalid JSON at line 1 column 2")},
    };
    for (const Case& c : cases)
        expect_in_both_languages(c.name, c.expect, [&] { return read_update_manifest(c.body); });
}

// A port on loopback where nothing listens.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    // The socket was bound but never listened, and it is closed by now, so a connection to this
    // port finds nobody. ntohs turns the network byte order into the host's.
    return ntohs(a.sin_port);
}

class UpdateRequestTest : public ::testing::Test {
protected:
    // A proxy taken from the environment would stand between the request and the test server, and
    // the statuses and certificates would no longer be the server's.
    void SetUp() override {
        // Only the loopback server is ever asked.
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(v);
    }
};

TEST_F(UpdateRequestTest, AgainstTheLoopbackServer) {
    const std::string manifest = R"({"version":"v0.10","url":"https://127.0.0.1/dl","notes":"Neu"})";
    // The array form of a manifest. Blanks may follow it, which lets the size cases pad it without
    // making it invalid.
    const std::string current = R"(["0.2.0","",""])";
    const std::string mib(std::size_t(1) << 20, ' ');
    // `current` padded with blanks to this many bytes.
    auto padded = [&](std::size_t size) { return current + std::string(size - current.size(), ' '); };
    auto endpoint = [](std::string scheme, int port) {
        return [=](TlsLoopbackServer&, UpdateRequest& r) {
            r.endpoint = scheme + "://127.0.0.1:" + std::to_string(port);
        };
    };
    using Setup = std::function<void(TlsLoopbackServer&, UpdateRequest&)>;
    // Stores the answer for one path. A path without one gets status 404, which the case with no
    // setup relies on.
    auto answering = [](std::string path, LoopbackAnswer a) -> Setup {
        return [=](TlsLoopbackServer& s, UpdateRequest&) { s.answer(path, a); };
    };
    auto redirect = [](std::string from, std::string to) {
        return [=](TlsLoopbackServer& s, UpdateRequest&) {
            // A target that starts with a slash is sent as it is. Any other is a scheme and host
            // and gets the port and /manifest.json appended; this happens inside the step because
            // the port is known only once the server runs.
            std::string location = to.starts_with("/") ? to : to + ":" + std::to_string(s.port()) + "/manifest.json";
            s.answer(from, {.status = 302, .body = "", .headers = {{"Location", location}}});
        };
    };
    struct Case {
        const char* name;
        std::vector<Setup> setup;
        Expect expect;
        // Five redirects are followed and a sixth is an error: the chain up to /5 succeeds, and
        // the loop asks for its path six times, the first request and five more. The redirect to
        // http lists one path only, so its target must be refused without being asked.
        std::vector<std::string> requested = {};  // when not empty: the paths the server was asked for
    } cases[] = {
        {"a newer version", {answering("/update.json", {.body = manifest})}, info("v0.10", "https://127.0.0.1/dl", "Neu")},
        {"the installed version", {answering("/update.json", {.body = current})}, info("0.2.0", "", "")},
        {"not found", {}, error("Der Update-Server antwortete mit Status 404", "The update server answered with status 404")},
        {"a server error with a manifest as its body", {answering("/update.json", {.status = 500, .body = manifest})},
         error("Der Update-Server antwortete mit Status 500", "The update server answered with status 500")},
        {"a redirect to https", {redirect("/update.json", "https://127.0.0.1"), answering("/manifest.json", {.body = manifest})},
         info("v0.10", "https://127.0.0.1/dl", "Neu"), {"/update.json", "/manifest.json"}},
        {"five redirects",
         {redirect("/update.json", "/1"), redirect("/1", "/2"), redirect("/2", "/3"), redirect("/3", "/4"),
          redirect("/4", "/5"), answering("/5", {.body = current})},
         info("0.2.0", "", "")},
        {"a redirect loop", {redirect("/update.json", "/update.json")},
         error("Zu viele Weiterleitungen", "Too many redirects"), std::vector<std::string>(6, "/update.json")},
        {"a redirect to http", {redirect("/update.json", "http://127.0.0.1"), answering("/manifest.json", {.body = manifest})},
         error("Adresse ohne HTTPS abgelehnt", "Address without HTTPS refused"), {"/update.json"}},
        {"an endpoint without https",
         {[](TlsLoopbackServer& s, UpdateRequest& r) {
             // The port is the running server's, so the refusal comes from the scheme and not from
             // a failed connection.
             r.endpoint = "http://127.0.0.1:" + std::to_string(s.port());
         }},
         error("Adresse ohne HTTPS abgelehnt", "Address without HTTPS refused")},
        {"a manifest of exactly 10 MiB", {answering("/update.json", {.body = padded(kMaxManifestBytes)})},
         info("0.2.0", "", "")},
        {"a body one byte over 10 MiB", {answering("/update.json", {.body = padded(kMaxManifestBytes + 1)})},
         error("Die Antwort ist größer als 10 MiB", "The answer is larger than 10 MiB")},
        {"an endless body without a length",
         {answering("/update.json", {.body = mib, .repeat = std::uint64_t(1) << 30, .declare_length = false})},
         error("Die Antwort ist größer als 10 MiB", "The answer is larger than 10 MiB")},
        {"an answer too late",
         {answering("/update.json", {.body = current, .delay = 10s}),
          [](TlsLoopbackServer&, UpdateRequest& r) { r.total_timeout = 700ms; }},
         error("Der Update-Server hat nicht rechtzeitig geantwortet", "The update server did not answer in time")},
        {"a slow drip",
         {answering("/update.json", {.body = current + mib, .drip = 20ms}),
          [](TlsLoopbackServer&, UpdateRequest& r) { r.total_timeout = 700ms; }},
         error("Der Update-Server hat nicht rechtzeitig geantwortet", "The update server did not answer in time")},
        {"no handshake",
         {[](TlsLoopbackServer& s, UpdateRequest& r) {
             // The server is listening and only the TLS handshake stalls, so connect_timeout has
             // to cover the handshake as well.
             s.delay_handshake(10s);
             r.connect_timeout = 500ms;
         }},
         error("Der Update-Server hat nicht rechtzeitig geantwortet", "The update server did not answer in time")},
        {"a certificate of another CA",
         {answering("/update.json", {.body = manifest}),
          [](TlsLoopbackServer&, UpdateRequest& r) { r.ca_file = (kData / "other-cert.pem").string(); }},
         error("Das Zertifikat des Update-Servers wurde nicht anerkannt", "The update server's certificate was not accepted")},
        {"nobody listening",
         {endpoint("https", closed_port())},
         error("Der Update-Server ist nicht erreichbar", "The update server cannot be reached")},
        {"a manifest without notes", {answering("/update.json", {.body = R"({"version":"1","url":""})"})},
         error("Feld „notes“ fehlt in Zeile 1, Spalte 24", "Missing field \"notes\" at line 1 column 24")},
    };
    for (const Case& c : cases) {
        // Overwritten by each run, so the comparison after the call sees the paths of the English
        // run.
        std::vector<std::string> requested;
        expect_in_both_languages(c.name, c.expect, [&] {
            // A new server for each run keeps the answers, delays and requested paths of one
            // language out of the other.
            auto server = TlsLoopbackServer::start(kData / "loopback-cert.pem", kData / "loopback-key.pem");
            if (!server) {
                ADD_FAILURE() << server.error().to_string();
                // ASSERT macros need a function that returns void, so the failure is recorded and
                // an error returned to leave the lambda.
                return Result<UpdateInfo>(fail("no server"));
            }
            UpdateRequest request;
            request.endpoint = (*server)->base_url();
            // The server's own certificate serves as the CA file, so it is accepted unless a case
            // names another one.
            request.ca_file = (kData / "loopback-cert.pem").string();
            // Comes after the defaults, as a step may replace the endpoint, the CA file or a
            // timeout, and after the start, as steps read the server's port.
            for (const Setup& s : c.setup) s(**server, request);
            auto started = std::chrono::steady_clock::now();
            Result<UpdateInfo> r = check_for_updates(request);
            // The late answer and the stalled handshake are delayed by 10 s, so staying below that
            // shows that the request's own timeout ended it.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.name;
            // Copied now, as the server is gone when the lambda returns.
            requested = (*server)->requested();
            return r;
        });
        if (!c.requested.empty()) {
            EXPECT_EQ(requested, c.requested) << c.name;
        }
    }
}

TEST_F(UpdateRequestTest, TheCancelFlagEndsAWaitingRequest) {
    auto server = TlsLoopbackServer::start(kData / "loopback-cert.pem", kData / "loopback-key.pem");
    ASSERT_TRUE(server) << server.error().to_string();
    (*server)->answer("/update.json", {.body = "[\"1\",\"\",\"\"]", .delay = 20s});
    // Declared before the jthread that writes to it: destruction runs in reverse order, so the
    // jthread joins while the flag still exists.
    std::atomic<bool> cancel{false};
    UpdateRequest request{.endpoint = (*server)->base_url(), .ca_file = (kData / "loopback-cert.pem").string(),
                          .cancel = &cancel};
    // check_for_updates blocks this thread, so another one raises the flag, after 300 ms in which
    // the request can get under way.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
    });
    auto started = std::chrono::steady_clock::now();
    Result<UpdateInfo> r = check_for_updates(request);
    // Far below the 20 s by which the answer is delayed, so the request did not wait for the
    // server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Update-Prüfung abgebrochen");
}

}  // namespace
