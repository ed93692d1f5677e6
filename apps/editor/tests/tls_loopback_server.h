#pragma once
// An HTTPS server for the tests, on 127.0.0.1 at a port the system picks, with the self-signed
// certificate of tests/data (for 127.0.0.1). Each path answers as the test sets it: status, headers,
// body, a delay before the answer, a drip of one byte at a time, a body without a declared length or one
// that never ends. Every connection is served on a thread of its own and closed after one answer; the
// destructor ends them all, also those still waiting or writing.

#include <qz/core/result.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qz::editor_app::test {

struct LoopbackAnswer {
    int status = 200;
    std::string body = {};
    std::vector<std::pair<std::string, std::string>> headers = {};  // besides Content-Length and Connection
    std::chrono::milliseconds delay{0};                       // before the status line
    std::chrono::milliseconds drip{0};                        // pause after each byte of the body
    std::uint64_t repeat = 1;                                 // the body sent this many times
    bool declare_length = true;                               // false: the body ends with the connection
};

class TlsLoopbackServer {
public:
    // Listens with the certificate and key (PEM files).
    static Result<std::unique_ptr<TlsLoopbackServer>> start(const std::filesystem::path& certificate,
                                                             const std::filesystem::path& key);
    ~TlsLoopbackServer();
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    int port() const { return port_; }
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

    // How `path` answers from now on; a path without an answer gives 404.
    void answer(const std::string& path, LoopbackAnswer answer);
    // Waits this long after accepting a connection before the TLS handshake.
    void delay_handshake(std::chrono::milliseconds delay) { handshake_delay_ms_ = delay.count(); }
    // The paths of the requests read so far, in order.
    std::vector<std::string> requested() const;

private:
    TlsLoopbackServer() = default;
    void accept_loop();
    void serve(int fd);
    // Sleeps up to `ms`, less when the server stops; false when it stopped.
    bool pause(std::int64_t ms) const;

    struct SslCtx;
    std::unique_ptr<SslCtx> ctx_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> handshake_delay_ms_{0};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::map<std::string, LoopbackAnswer> answers_;
    std::vector<std::string> requested_;
    std::vector<std::thread> connections_;
    std::set<int> open_;  // sockets of connections still served
};

}  // namespace qz::editor_app::test
