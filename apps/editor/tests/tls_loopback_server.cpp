// The tests' HTTPS server on OpenSSL: blocking sockets, one thread per connection, one answer each.
// Stopping shuts every open socket down, which wakes whatever a connection's thread waits for.

#include "tls_loopback_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace qz::editor_app::test {

namespace {

// Serves preset answers over TLS. start() opens the listener and the acceptor thread,
// accept_loop() gives each accepted socket a thread, and serve() takes it from the handshake
// through the request head to the answer. The mutex guards the answers, the recorded paths and the
// set of open sockets, which the test's thread and the connection threads share. The atomic stop
// flag ends the loops and the timed waits, so the destructor sets it before it joins anything.
std::string reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Slices of at most 1 MiB keep the length within the int that SSL_write takes; a body of 2.5 MiB
// needs at least three calls. An empty view returns true without a call.
bool write_all(SSL* ssl, std::string_view bytes) {
    while (!bytes.empty()) {
        int n = SSL_write(ssl, bytes.data(), int(std::min<std::size_t>(bytes.size(), 1 << 20)));
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

}  // namespace

// Frees the context also when start() gives up halfway; SSL_CTX_free accepts null.
struct TlsLoopbackServer::SslCtx {
    SSL_CTX* ctx = nullptr;
    ~SslCtx() { SSL_CTX_free(ctx); }
};

// On a failure `s` still owns what was made so far, and its destructor closes a listener already
// open. The acceptor starts last, so no thread runs on a half-built server.
Result<std::unique_ptr<TlsLoopbackServer>> TlsLoopbackServer::start(const std::filesystem::path& certificate,
                                                                     const std::filesystem::path& key) {
    // A client that hangs up mid-answer must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<TlsLoopbackServer> s(new TlsLoopbackServer);
    s->ctx_ = std::make_unique<SslCtx>();
    s->ctx_->ctx = SSL_CTX_new(TLS_server_method());
    if (!s->ctx_->ctx) return fail("SSL_CTX_new");
    if (SSL_CTX_use_certificate_file(s->ctx_->ctx, certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(s->ctx_->ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
        return fail("certificate or key not usable", certificate.string());

    s->listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s->listener_ < 0) return fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so the system chooses; getsockname writes the chosen
    // port back into `address`.
    if (::bind(s->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s->listener_, 16) != 0 ||
        ::getsockname(s->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail("cannot listen on 127.0.0.1");
    s->port_ = ntohs(address.sin_port);
    // The raw pointer stays valid when the unique_ptr moves to the caller, as the object itself
    // does not move.
    s->acceptor_ = std::thread([p = s.get()] { p->accept_loop(); });
    return s;
}

// Once the acceptor is joined, no socket or thread is added, so the shutdown reaches every open
// connection. The joins come after the lock is released, because a finishing connection takes the
// same mutex.
TlsLoopbackServer::~TlsLoopbackServer() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : connections_) t.join();
    if (listener_ >= 0) ::close(listener_);
}

void TlsLoopbackServer::answer(const std::string& path, LoopbackAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

std::vector<std::string> TlsLoopbackServer::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

// Sleeps in 5 ms slices to notice a stop soon. Zero does not sleep but still reports a stop.
bool TlsLoopbackServer::pause(std::int64_t ms) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !stopping_;
}

void TlsLoopbackServer::accept_loop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 20 ms limit brings the loop back to its stop check when no client connects.
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        open_.insert(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void TlsLoopbackServer::serve(int fd) {
    SSL* ssl = nullptr;
    auto finish = [&] {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        // Erasing and closing under one lock keeps the destructor from shutting down a number that
        // is already closed and perhaps reused.
        std::lock_guard lock(mutex_);
        open_.erase(fd);
        ::close(fd);
    };
    if (!pause(handshake_delay_ms_)) return finish();
    ssl = SSL_new(ctx_->ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        return finish();
    }

    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) return finish();
        head.append(buffer, std::size_t(n));
    }
    // "GET /path HTTP/1.1"
    std::size_t from = head.find(' ') + 1, to = head.find(' ', from);
    // "GET /path HTTP/1.1" gives from 4 and to 9, hence "/path". Without a space, npos + 1 wraps
    // to 0 and the path stays empty.
    std::string path = from == 0 || to == std::string::npos ? std::string() : head.substr(from, to - from);

    LoopbackAnswer a;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the delay, so requested() also shows a request whose answer is still
        // held back.
        requested_.push_back(path);
        auto it = answers_.find(path);
        if (it != answers_.end()) a = it->second;
        else a.status = 404, a.body = "not here";
    }
    if (!pause(a.delay.count())) return finish();

    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) + "\r\n";
    out += "Connection: close\r\n";
    // A body of 3 bytes sent 4 times declares 12.
    if (a.declare_length) out += "Content-Length: " + std::to_string(a.body.size() * a.repeat) + "\r\n";
    for (const auto& [name, value] : a.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!write_all(ssl, out)) return finish();
    for (std::uint64_t i = 0; i < a.repeat && !stopping_; ++i) {
        if (a.drip.count() == 0) {
            if (!write_all(ssl, a.body)) break;
            continue;
        }
        bool ok = true;
        for (char c : a.body)
            if (!(ok = write_all(ssl, std::string_view(&c, 1)) && pause(a.drip.count()))) break;
        if (!ok) break;
    }
    finish();
}

}  // namespace qz::editor_app::test
