// The update request on a libcurl easy handle. libcurl follows no redirects, has no time-out and takes any
// of its protocols unless told otherwise, so every bound of the check is set here: https only (redirects
// too, at most 5), time-outs for the connection and the whole request, a body cap, and the cancel flag
// through the progress callback. No signals: the check runs on a thread of its own.

#include "qz/editor_app/translation.h"
#include "qz/editor_app/update_request.h"

#include <curl/curl.h>

#include <memory>

namespace qz::editor_app {

namespace {

struct Transfer {
    std::string body;
    bool too_large = false;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

std::size_t on_body(char* data, std::size_t, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (n > kMaxManifestBytes - t->body.size()) {
        t->too_large = true;
        return 0;  // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

// Called at least once a second while the request runs, also while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancel && t->cancel->load(std::memory_order_relaxed)) t->cancelled = true;
    return t->cancelled ? 1 : 0;
}

std::string failure_text(CURLcode code, CURL* curl, const Transfer& t, const char* detail) {
    switch (code) {
    case CURLE_HTTP_RETURNED_ERROR: {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return trf("Der Update-Server antwortete mit Status {}", status);
    }
    case CURLE_UNSUPPORTED_PROTOCOL:
        return tr("Adresse ohne HTTPS abgelehnt");
    case CURLE_TOO_MANY_REDIRECTS:
        return tr("Zu viele Weiterleitungen");
    case CURLE_OPERATION_TIMEDOUT:
        return tr("Der Update-Server hat nicht rechtzeitig geantwortet");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return tr("Der Update-Server ist nicht erreichbar");
    case CURLE_PEER_FAILED_VERIFICATION:
        return tr("Das Zertifikat des Update-Servers wurde nicht anerkannt");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return tr("Die sichere Verbindung zum Update-Server ist fehlgeschlagen");
    case CURLE_FILESIZE_EXCEEDED:
        return tr("Die Antwort ist größer als 10 MiB");
    default:
        break;
    }
    if (code == CURLE_WRITE_ERROR && t.too_large) return tr("Die Antwort ist größer als 10 MiB");
    if (code == CURLE_ABORTED_BY_CALLBACK && t.cancelled) return tr("Update-Prüfung abgebrochen");
    return trf("Netzwerkfehler: {}", *detail ? detail : curl_easy_strerror(code));
}

}  // namespace

Result<UpdateInfo> check_for_updates(const UpdateRequest& request) {
    // curl's global set-up is the program's, done in `editor_main` before any thread starts.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return fail(trf("Netzwerkfehler: {}", curl_easy_strerror(CURLE_FAILED_INIT)));
    CURL* curl = handle.get();

    std::string_view endpoint = request.endpoint;
    while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
    std::string url = std::string(endpoint) + "/update.json";

    Transfer transfer;
    transfer.cancel = request.cancel;
    char detail[CURL_ERROR_SIZE] = "";

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxUpdateRedirects);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxManifestBytes));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.total_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    if (!request.ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));  // only the given certificates
    }

    CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) return fail(failure_text(code, curl, transfer, detail));
    return read_update_manifest(transfer.body);
}

Result<UpdateInfo> check_for_updates(std::string_view endpoint, const std::atomic<bool>& cancel) {
    UpdateRequest request;
    request.endpoint = endpoint;
    request.cancel = &cancel;
    return check_for_updates(request);
}

}  // namespace qz::editor_app
