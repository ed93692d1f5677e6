// The update manifest: any bytes are read or refused with a placed error; what reads is three valid UTF-8
// strings that read back the same from an object and from an array.

#include <qz/core/text.h>
#include <qz/editor_app/update_request.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto r = qz::editor_app::read_update_manifest(body);
    if (!r) {
        if (r.error().message.find(" in Zeile ") == std::string::npos) std::abort();
        return 0;
    }
    for (const std::string* s : {&r->version, &r->url, &r->notes})
        if (!qz::is_valid_utf8(*s)) std::abort();
    nlohmann::json object = {{"version", r->version}, {"url", r->url}, {"notes", r->notes}};
    nlohmann::json array = {r->version, r->url, r->notes};
    for (const nlohmann::json& j : {object, array}) {
        auto again = qz::editor_app::read_update_manifest(j.dump());
        if (!again || !(*again == *r)) std::abort();
    }
    return 0;
}
