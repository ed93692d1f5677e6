// The update manifest's reader, on nlohmann's SAX interface: the parser checks the grammar and UTF-8, the
// handler below checks the shape and keeps only the three strings, so an answer of any size or nesting
// costs no more memory than its longest string.

#include "qz/editor_app/translation.h"
#include "qz/editor_app/update_request.h"

#include <qz/core/text.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace qz::editor_app {

namespace {

// A byte iterator that tells how far the parser has read, so that what the handler refuses can be placed
// too. The parser reads one byte past a number; everything else ends at its last byte.
struct ReadingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    const char** reached = nullptr;

    reference operator*() const { return *at; }
    ReadingIterator& operator++() {
        *reached = ++at;
        return *this;
    }
    ReadingIterator operator++(int) {
        ReadingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const ReadingIterator& o) const { return at == o.at; }
};

constexpr std::array<const char*, 3> kFields = {"version", "url", "notes"};

// The message with " in Zeile L, Spalte C" (English: " at line L column C") for the byte at `offset`
// (1-based; the column counts bytes from the line's start).
std::string placed(const std::string& message, std::string_view body, std::size_t offset) {
    offset = std::min(offset, body.size());
    std::string_view before = body.substr(0, offset);
    std::size_t line = 1 + std::size_t(std::count(before.begin(), before.end(), '\n'));
    std::size_t line_start = before.rfind('\n');
    std::size_t column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
    return trf("{} in Zeile {}, Spalte {}", message, line, column);
}

class ManifestHandler {
public:
    using json = nlohmann::json;

    ManifestHandler(std::string_view body, const char** reached) : body_(body), reached_(reached) {}

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(json::number_integer_t) { return number(); }
    bool number_unsigned(json::number_unsigned_t) { return number(); }
    bool number_float(json::number_float_t, const json::string_t&) { return number(); }
    bool binary(json::binary_t&) { return scalar(); }

    bool string(json::string_t& s) {
        if (ignored()) return true;
        if (depth_ == 0) return refuse_shape();
        if (array_) {
            if (count_ == 3) return refuse(tr("Die Liste muss genau drei Texte enthalten"));
            values_[count_++] = std::move(s);
            return true;
        }
        values_[*field_] = std::move(s);
        return true;
    }

    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }

    bool key(json::string_t& k) {
        if (depth_ != 1) return true;
        field_.reset();
        for (std::size_t i = 0; i < kFields.size(); ++i)
            if (k == kFields[i]) {
                if (seen_[i]) return refuse(trf("Feld „{}“ kommt doppelt vor", kFields[i]));
                seen_[i] = true;
                field_ = i;
            }
        return true;
    }

    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        // The parser counts the end of the input as one more byte read.
        std::size_t offset = std::min(position, body_.size());
        std::string what = complete_                               ? tr("Text nach dem Manifest")
                           : position >= body_.size()                ? tr("Unerwartetes Ende der Daten")
                           : !is_valid_utf8(body_.substr(0, offset)) ? tr("Ungültiges UTF-8")
                                                                     : tr("Ungültiges JSON");
        return refuse(std::move(what), offset);
    }

    Result<UpdateInfo> result() {
        if (error_) return fail(std::move(*error_));
        if (!complete_) return fail(placed(tr("Ungültiges JSON"), body_, reached()));
        return UpdateInfo{std::move(values_[0]), std::move(values_[1]), std::move(values_[2])};
    }

private:
    std::size_t reached() const { return std::size_t(*reached_ - body_.data()); }

    bool refuse(std::string message, std::optional<std::size_t> offset = std::nullopt) {
        error_ = placed(message, body_, offset.value_or(reached()));
        return false;
    }

    // A value that is not a string where one of the three belongs, or a manifest that is neither an
    // object nor an array. `offset`: where the value ends.
    bool refuse_shape(std::optional<std::size_t> offset = std::nullopt) {
        if (depth_ == 0)
            return refuse(tr("Das Manifest ist weder ein Objekt noch eine Liste von drei Texten"), offset);
        if (array_) {
            if (count_ == 3) return refuse(tr("Die Liste muss genau drei Texte enthalten"), offset);
            return refuse(trf("Element {} der Liste ist kein Text", count_ + 1), offset);
        }
        return refuse(trf("Feld „{}“ ist kein Text", kFields[*field_]), offset);
    }

    // Inside a member other than the three, where any value goes.
    bool ignored() const { return depth_ > 1 || (depth_ == 1 && !array_ && !field_); }
    bool scalar() { return ignored() || refuse_shape(); }
    // A number ends one byte before the parser's position, unless the input ended right after it.
    bool number() {
        if (ignored()) return true;
        std::size_t end = reached();
        bool past = end > 0 && std::string_view("0123456789+-.eE").find(body_[end - 1]) == std::string_view::npos;
        if (past) --end;
        return refuse_shape(end);
    }

    bool open(bool array) {
        if (depth_ == 0) array_ = array;
        else if (depth_ == 1 && (array_ || field_)) return refuse_shape();
        if (++depth_ > kMaxManifestDepth)
            return refuse(trf("Zu tief verschachtelt (mehr als {} Stufen)", kMaxManifestDepth));
        return true;
    }

    bool close() {
        if (--depth_ > 0) return true;
        if (array_) {
            if (count_ != 3) return refuse(tr("Die Liste muss genau drei Texte enthalten"));
        } else {
            for (std::size_t i = 0; i < kFields.size(); ++i)
                if (!seen_[i]) return refuse(trf("Feld „{}“ fehlt", kFields[i]));
        }
        complete_ = true;
        return true;
    }

    std::string_view body_;
    const char** reached_;
    int depth_ = 0;
    bool array_ = false;
    bool complete_ = false;
    std::optional<std::size_t> field_;  // the known member whose value comes next (object, depth 1)
    std::array<bool, 3> seen_{};
    std::size_t count_ = 0;  // strings of the array so far
    std::array<std::string, 3> values_;
    std::optional<std::string> error_;
};

}  // namespace

Result<UpdateInfo> read_update_manifest(std::string_view body) {
    const char* reached = body.data();
    ManifestHandler handler(body, &reached);
    ReadingIterator first{body.data(), &reached}, last{body.data() + body.size(), &reached};
    try {
        nlohmann::json::sax_parse(first, last, &handler, nlohmann::json::input_format_t::json, true, false);
    } catch (const std::exception&) {
        return fail(placed(tr("Ungültiges JSON"), body, std::size_t(reached - body.data())));
    }
    return handler.result();
}

}  // namespace qz::editor_app
