// Save data: the file's place, its compact JSON form, reading it back, writing it safely, and the JSON
// conversions of stored script values.
//
// Sections: UTF-8 · names and paths · the save file · JSON values.

#include "qz/runtime/save_data.h"

#include "qz/core/environment.h"
#include "qz/core/text.h"
#include "qz/log/log.h"
#include "qz/script/engine.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace qz::runtime {

namespace fs = std::filesystem;
using qz::script::Kind;
using qz::script::Value;

namespace {

// ---------------------------------------------------------------------------------------------------------
// UTF-8

// A JSON string literal; bytes that are not UTF-8 become U+FFFD, so that the text always reads back.
void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    // Each round either copies a run of plain bytes or handles exactly one escaped, multi-byte or
    // broken character, so `i` moves forward every time and the loop ends.
    for (std::size_t i = 0; i < s.size();) {
        // Printable ASCII that needs no escape goes over in one piece.
        std::size_t plain = i;
        while (plain < s.size()) {
            unsigned char b = static_cast<unsigned char>(s[plain]);
            if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') break;
            ++plain;
        }
        if (plain > i) {
            out.append(s.substr(i, plain - i));
            i = plain;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A length of 0 marks a byte that starts no valid sequence. Only that one byte is skipped,
        // so "a\xFF\xFFb" comes out as a, two U+FFFD and b.
        std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(s.substr(i, n));
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{:04x}", c);
        } else {
            out += char(c);
        }
        i += n;
    }
    out += '"';
}

// ---------------------------------------------------------------------------------------------------------
// JSON reading

class JsonReader {
public:
    // The reader keeps only a view, so the text must outlive it.
    explicit JsonReader(std::string_view s) : s_(s) {}

    void skip_ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Does not skip white space itself; callers run `skip_ws` first, or a trailing newline would
    // count as leftover text.
    bool at_end() const { return i_ >= s_.size(); }
    // On a mismatch the white space is consumed but the character is not, so callers can test for
    // one character after another.
    bool eat(char c) {
        skip_ws();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Returns '\0' at the end of the text. A real zero byte looks the same, which does no harm:
    // `value` passes both on to `number`, which refuses them for lack of a digit.
    char peek() {
        skip_ws();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    std::size_t pos() const { return i_; }

    // Appends the decoded text to `out` without clearing it, so callers pass an empty string. On
    // failure `out` keeps what was decoded so far, and the position stays near the offending byte
    // for the error message.
    bool string(std::string& out) {
        if (!eat('"')) return false;
        while (i_ < s_.size()) {
            unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++i_ >= s_.size()) return false;
                char e = s_[i_++];
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        std::uint32_t lo;
                        if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') return false;
                        i_ += 2;
                        // `lo` is set only when `hex4` succeeds, so that call has to come first in
                        // the condition.
                        if (!hex4(lo) || lo < 0xDC00 || lo >= 0xE000) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp < 0xE000) {
                        // A low surrogate with no high one before it is no character and has no
                        // valid UTF-8 form.
                        return false;
                    }
                    append_utf8(out, char32_t(cp));
                    break;
                }
                default: return false;
                }
                continue;
            }
            std::size_t n = utf8_sequence_length(s_, i_);
            // Stricter than `append_json_string`, which replaces broken bytes: here they fail the
            // whole text.
            if (n == 0) return false;
            out.append(s_.substr(i_, n));
            i_ += n;
        }
        return false;
    }

    // `depth` counts the levels of an array or object read here; plain values inside the deepest level
    // add none.
    bool value(Value& out, int depth) {
        // `peek` also moves past white space, which `literal` and `number` do not skip themselves.
        char c = peek();
        // The outermost container has depth 1, so one at exactly `kMaxDataDepth` is still read and
        // the next level is refused. This also bounds the recursion, whatever the text holds.
        if ((c == '{' || c == '[') && depth > kMaxDataDepth) return false;
        if (c == '{') {
            ++i_;
            qz::script::Map map;
            if (!eat('}')) {
                // After a comma another entry must follow, so {"a":1,} fails: `string` finds the
                // brace where a key should begin.
                do {
                    std::string key;
                    skip_ws();
                    if (!string(key) || !eat(':')) return false;
                    Value v;
                    if (!value(v, depth + 1)) return false;
                    // A repeated key keeps its last value: {"a":1,"a":2} gives 2.
                    map.insert_or_assign(std::move(key), std::move(v));
                } while (eat(','));
                if (!eat('}')) return false;
            }
            out = Value(std::move(map));
            return true;
        }
        if (c == '[') {
            ++i_;
            qz::script::Array arr;
            if (!eat(']')) {
                do {
                    Value v;
                    if (!value(v, depth + 1)) return false;
                    arr.push_back(std::move(v));
                } while (eat(','));
                if (!eat(']')) return false;
            }
            out = Value(std::move(arr));
            return true;
        }
        if (c == '"') {
            std::string s;
            if (!string(s)) return false;
            out = Value(std::move(s));
            return true;
        }
        // Only the word itself is matched. In "truex" the x stays behind and fails the caller's
        // next test, for a comma, a closing bracket or the end of the text.
        if (literal("true")) return out = Value(true), true;
        if (literal("false")) return out = Value(false), true;
        if (literal("null")) return out = Value(), true;
        return number(out);
    }

private:
    bool literal(std::string_view word) {
        // `substr` shortens itself near the end, so a cut-off "tru" compares unequal instead of
        // being read past the end.
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    bool hex4(std::uint32_t& cp) {
        if (i_ + 4 > s_.size()) return false;
        auto r = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, cp, 16);
        // `from_chars` stops at the first character that is no hex digit, so fewer than four
        // digits show as an early `ptr`: "12g4" stops at the g.
        if (r.ptr != s_.data() + i_ + 4) return false;
        i_ += 4;
        return true;
    }

    // Walks the JSON grammar first and converts the slice afterwards, because `from_chars` alone
    // would also accept forms JSON forbids, such as "01" or "inf".
    bool number(Value& out) {
        std::size_t start = i_;
        auto digit = [&] { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; };
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        if (!digit()) return false;
        // Nothing may follow a leading zero but a fraction or exponent. "012" reads as 0, and the
        // caller then fails on the "12".
        if (s_[i_] == '0') ++i_;
        else
            while (digit()) ++i_;
        bool whole = true;
        if (i_ < s_.size() && s_[i_] == '.') {
            whole = false;
            ++i_;
            if (!digit()) return false;
            while (digit()) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            whole = false;
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digit()) return false;
            while (digit()) ++i_;
        }
        const char* b = s_.data() + start;
        const char* e = s_.data() + i_;
        // Without a fraction or exponent the number becomes an integer. One outside 64 bits, such
        // as 9223372036854775808, falls through and becomes a float, losing exactness but not
        // failing.
        if (whole) {
            std::int64_t n;
            auto r = std::from_chars(b, e, n);
            if (r.ec == std::errc() && r.ptr == e) {
                out = Value(n);
                return true;
            }
        }
        double d = 0;
        auto r = std::from_chars(b, e, d);
        // A magnitude beyond the double range reads as infinity, as JSON readers commonly do.
        if (r.ec == std::errc::result_out_of_range) d = std::strtod(std::string(b, e).c_str(), nullptr);
        else if (r.ec != std::errc() || r.ptr != e) return false;
        out = Value(d);
        return true;
    }

    // A view of the caller's text; `i_` is a byte index into it, not a count of characters.
    std::string_view s_;
    std::size_t i_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// JSON writing of script values

void append_float(std::string& out, double d) {
    // JSON has no infinity or NaN. The null written instead reads back as a unit value, not as a
    // float.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[32];
    // Gives the shortest text that reads back as the same double, at most 24 characters, so the
    // buffer cannot run out and the error code needs no test. 3.0 gives "3" and gets its ".0"
    // below; 1e+30 already has an e.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view t(buf, std::size_t(r.ptr - buf));
    out += t;
    // Keeps a whole float a float when it is read back.
    if (t.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// `depth` counts the levels of an array or object written here, as `data_to_value` counts them on reading.
bool append_value(std::string& out, const Value& v0, const qz::script::Engine* engine, int depth) {
    const Value& v = v0.deref();
    // Has to agree with the cases below on what is written in brackets: a blob is, and a function
    // pointer only with curried values. Otherwise text written here could be too deep for
    // `data_to_value`.
    const bool nests = v.kind() == Kind::Array || v.kind() == Kind::Map || v.kind() == Kind::Blob ||
                       (v.kind() == Kind::FnPtr && !v.as_fn_ptr().curried().empty());
    // Leaves half-written text in `out`; `value_to_data` drops it and returns the failure instead.
    if (nests && depth > kMaxDataDepth) return false;
    switch (v.kind()) {
    case Kind::Unit: out += "null"; return true;
    case Kind::Bool: out += v.as_bool() ? "true" : "false"; return true;
    case Kind::Int: out += fmt::format("{}", v.as_int()); return true;
    case Kind::Float: append_float(out, v.as_float()); return true;
    case Kind::String: append_json_string(out, v.as_string()); return true;
    case Kind::Char: {
        std::string s;
        char32_t c = v.as_char();
        // Surrogates and values above U+10FFFF have no UTF-8 form, so they are replaced before
        // encoding.
        append_utf8(s, c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) ? char32_t(0xFFFD) : c);
        append_json_string(out, s);
        return true;
    }
    case Kind::Array: {
        out += '[';
        bool first = true;
        for (const Value& x : v.as_array()) {
            if (!first) out += ',';
            first = false;
            if (!append_value(out, x, engine, depth + 1)) return false;
        }
        out += ']';
        return true;
    }
    // Bytes are written as an array of numbers, so a blob reads back as an array of integers.
    case Kind::Blob: {
        out += '[';
        bool first = true;
        for (std::uint8_t b : v.as_blob()) {
            if (!first) out += ',';
            first = false;
            out += fmt::format("{}", b);
        }
        out += ']';
        return true;
    }
    case Kind::Map: {
        out += '{';
        bool first = true;
        for (const auto& [k, x] : v.as_map()) {
            if (!first) out += ',';
            first = false;
            append_json_string(out, k);
            out += ':';
            if (!append_value(out, x, engine, depth + 1)) return false;
        }
        out += '}';
        return true;
    }
    // A bare function is stored as its name; with curried values it becomes an array led by the
    // name, such as ["f",1,2]. Either way it reads back as plain data, not as a function.
    case Kind::FnPtr: {
        const auto& f = v.as_fn_ptr();
        if (f.curried().empty()) {
            append_json_string(out, f.name());
            return true;
        }
        out += '[';
        append_json_string(out, f.name());
        for (const Value& x : f.curried()) {
            out += ',';
            if (!append_value(out, x, engine, depth + 1)) return false;
        }
        out += ']';
        return true;
    }
    // Only the type's path is kept, not the content. Without an engine to ask, "?" stands in.
    case Kind::Custom:
        append_json_string(out, engine ? engine->type_path(v.custom_type()) : std::string("?"));
        return true;
    default: append_json_string(out, engine ? engine->type_name(v) : std::string("?")); return true;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Names and paths

std::string sanitize_save_name(std::string_view name) {
    std::string out;
    // Each round adds exactly one byte, so testing the size beforehand keeps the result within
    // `kMaxSaveNameBytes`.
    for (std::size_t i = 0; i < name.size() && out.size() < kMaxSaveNameBytes;) {
        char c = name[i];
        // Dots and slashes are not kept, so a name cannot lead out of the saves folder: "../x"
        // becomes "___x". Different names can meet in one file, as "a b" and "a_b" do.
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        out += keep ? c : '_';
        // One "_" per character; a byte that starts no valid sequence counts as one character.
        std::size_t n = utf8_sequence_length(name, i);
        i += n == 0 ? 1 : n;
    }
    return out.empty() ? "film" : out;
}

std::optional<fs::path> save_path(std::string_view name) {
    // The first variable that yields a path wins. With none, there is no place for saves:
    // `read_save` returns an empty result and `write_save` does nothing.
    std::optional<fs::path> base = absolute_path_from_env("APPDATA");
    if (!base) base = absolute_path_from_env("XDG_DATA_HOME");
    if (!base)
        if (auto home = absolute_path_from_env("HOME")) base = *home / ".local" / "share";
    if (!base) return std::nullopt;
    return *base / "Quorizel" / "saves" / (sanitize_save_name(name) + ".json");
}

// ---------------------------------------------------------------------------------------------------------
// The save file

namespace {

// Accepts only a flat object whose values are strings; one number or nested object refuses the
// whole text. An empty result means damaged, while "{}" gives a valid empty map, a difference
// `read_save` relies on.
std::optional<SaveMap> parse_save_text(std::string_view text) {
    SaveMap map;
    JsonReader r(text);
    if (!r.eat('{')) return std::nullopt;
    if (!r.eat('}')) {
        do {
            std::string key, value;
            r.skip_ws();
            if (!r.string(key) || !r.eat(':')) return std::nullopt;
            r.skip_ws();
            if (!r.string(value)) return std::nullopt;
            map.insert_or_assign(std::move(key), std::move(value));
        } while (r.eat(','));
        if (!r.eat('}')) return std::nullopt;
    }
    r.skip_ws();
    if (!r.at_end()) return std::nullopt;
    return map;
}

// The text goes in as an argument, not as the format, so braces in a path or message are not taken
// for placeholders.
void storage_warning(const std::string& text) { qz::log::get("qz_runtime::storage")->warn("{}", text); }
void write_failed(const std::string& why) {
    storage_warning(fmt::format("Spielstand konnte nicht gespeichert werden: {}", why));
}

// Makes a rename in `folder` durable: without it a crash soon after may bring back the old name, or none.
// Errors are ignored; the new file is in place either way, and some file systems cannot sync folders.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Damaged text and an empty save look the same here; `read_save` tells them apart.
SaveMap parse_save(std::string_view text) { return parse_save_text(text).value_or(SaveMap{}); }

SaveFile read_save(std::string_view name) {
    auto path = save_path(name);
    if (!path) return {};
    std::error_code ec;
    fs::file_status status = fs::status(*path, ec);
    // Only a file that is not there counts as a fresh start. Other trouble, such as a folder
    // without access, goes on to `file_size` and is reported as unreadable.
    if (status.type() == fs::file_type::not_found) return {};
    SaveFile unreadable{{}, true};
    auto size = fs::file_size(*path, ec);
    // Tested before the buffer is allocated, so an oversized file costs no memory. `ec` comes
    // first because `size` means nothing after an error.
    if (ec || size > kMaxSaveFileBytes) return unreadable;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return unreadable;
    std::string text(size, '\0');
    in.read(text.data(), std::streamsize(size));
    // The file may have shrunk since its size was taken; this cuts the zero bytes that were never
    // filled.
    text.resize(std::size_t(in.gcount()));
    auto map = parse_save_text(text);
    if (!map) return unreadable;
    return {std::move(*map), false};
}

SaveMap load_save(std::string_view name) { return read_save(name).data; }

// True means no unreadable file is left in the way, also when there was none or no path exists.
// False means it still sits in its place, where a later `write_save` would replace it.
bool set_aside_save(std::string_view name) {
    auto path = save_path(name);
    if (!path) return true;
    fs::path bak = path->string() + ".bak";
    // A rename replaces an existing .bak, so only the latest set-aside file is kept.
    if (::rename(path->c_str(), bak.c_str()) != 0) {
        if (errno == ENOENT) return true;  // gone meanwhile: nothing left to keep
        write_failed(fmt::format("{} ist nicht lesbar und ließ sich nicht nach {} verschieben: {}", path->string(),
                                 bak.string(), std::strerror(errno)));
        return false;
    }
    sync_folder(path->parent_path());
    storage_warning(
        fmt::format("Spielstand {} war nicht lesbar und wurde nach {} verschoben", path->string(), bak.string()));
    return true;
}

std::string save_text(const SaveMap& map) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : map) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, k);
        out += ':';
        append_json_string(out, v);
    }
    out += '}';
    return out;
}

// The 6 stands for four quotes, a colon and a comma. Key "a" with text "1" counts 8, and the full
// text {"a":"1"} has 9 bytes: two braces more, one comma less.
std::size_t save_entry_bytes(std::string_view key, std::string_view text) { return key.size() + text.size() + 6; }

std::size_t save_map_bytes(const SaveMap& map) {
    std::size_t n = 0;
    for (const auto& [k, v] : map) n += save_entry_bytes(k, v);
    return n;
}

void write_save(std::string_view name, const SaveMap& map) {
    auto path = save_path(name);
    if (!path) return;
    // What the reader would refuse is not written: the old save stays instead of one that loads as empty.
    // The text is at least one byte longer than the entries before escaping, which is known without it.
    auto too_large = [&] {
        write_failed(fmt::format("{}: zu groß (höchstens {} Bytes)", path->string(), kMaxSaveFileBytes));
    };
    // Equality is already too much, since the text is longer than this sum. Escaping can only add
    // bytes, so the finished text is measured again below.
    if (save_map_bytes(map) >= kMaxSaveFileBytes) return too_large();
    std::string bytes = save_text(map);
    if (bytes.size() > kMaxSaveFileBytes) return too_large();
    std::error_code ec;
    // The error is not looked at here: if the folder is missing, creating the temporary file fails
    // and reports it.
    fs::create_directories(path->parent_path(), ec);

    // Written beside the old file and renamed over it: the old save stays whole until the new one is.
    std::string tmp = path->string() + ".XXXXXX";
    // `mkostemp` writes the chosen name into `tmp`, which the rename and the unlink below then
    // use. Being in the same folder keeps both files on one file system, which `rename` requires.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        write_failed(fmt::format("{}: {}", tmp, std::strerror(errno)));
        return;
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    while (left > 0) {
        // A write may take fewer bytes than asked for, so the loop goes on with the rest; an
        // interruption by a signal is simply retried.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        p += n;
        left -= std::size_t(n);
    }
    // The content must reach the disk before the rename, or a crash could leave the save's name on
    // an incomplete file.
    if (!err && ::fsync(fd) != 0) err = errno;
    // The descriptor is closed after a failure too, but the first error is the one kept for the
    // message.
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), path->c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        write_failed(fmt::format("{}: {}", path->string(), std::strerror(err)));
        return;
    }
    sync_folder(path->parent_path());
}

// ---------------------------------------------------------------------------------------------------------
// JSON values

qz::Result<Value> data_to_value(std::string_view text) {
    JsonReader r(text);
    Value v;
    // The outermost level is 1, as in `value_to_data`. The reported position counts bytes from 1:
    // "[1,]" fails at 4, where a value should follow the comma.
    if (!r.value(v, 1)) return qz::fail("Ungültige Daten", fmt::format("Zeichen {}", r.pos() + 1));
    r.skip_ws();
    // A complete value followed by anything but white space is refused, so "1 2" does not pass as
    // 1.
    if (!r.at_end()) return qz::fail("Ungültige Daten", fmt::format("Zeichen {}", r.pos() + 1));
    return v;
}

qz::Result<std::string> value_to_data(const Value& value, const qz::script::Engine* engine) {
    std::string out;
    // Depth is the only reason for failure; kinds without a JSON form are written as names or null
    // instead.
    if (!append_value(out, value, engine, 1)) return qz::fail("Daten zu tief verschachtelt");
    return out;
}

}  // namespace qz::runtime
