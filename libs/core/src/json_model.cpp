// The JSON form of every document type: the field tables of the records, the name tables of the unit
// enums, and the hand-written forms of the enums that carry data (PathCmd, Paint, Filter, ElementKind,
// AssetKind). The generic reading and writing lives in json_record.h.

#include "json_record.h"
#include "qz/core/json.h"

namespace qz::json {

// ---- unit enums ------------------------------------------------------------------------------------------

template <> struct Enum<FillRule> {
    // The size is part of the array type: a surplus name fails to compile, but a missing one
    // leaves an empty name at the end, so count and list have to change together.
    static constexpr std::array<std::string_view, 2> names{"NonZero", "EvenOdd"};
};
template <> struct Enum<LineCap> {
    static constexpr std::array<std::string_view, 3> names{"Round", "Butt", "Square"};
};
template <> struct Enum<LineJoin> {
    static constexpr std::array<std::string_view, 3> names{"Round", "Miter", "Bevel"};
};
template <> struct Enum<BlendMode> {
    // Adjacent string literals join, so a comma lost in this list would still compile: two names
    // would merge, the later ones would move down a place and the last slot would be left empty.
    static constexpr std::array<std::string_view, 12> names{
        "Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "Add", "Difference", "HardLight",
        "SoftLight", "ColorDodge", "ColorBurn"};
};
template <> struct Enum<TextAlign> {
    static constexpr std::array<std::string_view, 3> names{"Left", "Center", "Right"};
};
template <> struct Enum<LoopMode> {
    static constexpr std::array<std::string_view, 3> names{"Loop", "PlayOnce", "SingleFrame"};
};
template <> struct Enum<SoundSync> {
    static constexpr std::array<std::string_view, 4> names{"Event", "Start", "Stop", "Stream"};
};
template <> struct Enum<LayerKind> {
    static constexpr std::array<std::string_view, 5> names{"Normal", "Guide", "Mask", "Masked", "Folder"};
};
template <> struct Enum<SymbolKind> {
    static constexpr std::array<std::string_view, 3> names{"MovieClip", "Graphic", "Button"};
};

// ---- records ---------------------------------------------------------------------------------------------

#define QZ_RECORD(Type, Head, Name)                                                                         \
    template <> struct Record<Type> {                                                                       \
        static constexpr std::string_view head = Head;                                                      \
        static constexpr std::string_view name = Name;                                                      \
        static auto fields();                                                                               \
    };                                                                                                      \
    inline auto Record<Type>::fields()

// The macro declares the Record specialization and ends in the head of fields(), so the braces
// that follow are that function's body. Its return type is deduced, so the body must stand before
// the code that calls it.
QZ_RECORD(Rgba, "struct ", "Rgba") {
    return std::make_tuple(req("r", &Rgba::r), req("g", &Rgba::g), req("b", &Rgba::b), req("a", &Rgba::a));
}

QZ_RECORD(GradientStop, "struct ", "GradientStop") {
    return std::make_tuple(req("offset", &GradientStop::offset), req("color", &GradientStop::color));
}

QZ_RECORD(Paint::Linear, "struct variant ", "Paint::Linear") {
    return std::make_tuple(req("start", &Paint::Linear::start), req("end", &Paint::Linear::end),
                           req("stops", &Paint::Linear::stops));
}

QZ_RECORD(Paint::Radial, "struct variant ", "Paint::Radial") {
    return std::make_tuple(req("center", &Paint::Radial::center), req("radius", &Paint::Radial::radius),
                           req("stops", &Paint::Radial::stops));
}

QZ_RECORD(Paint::Bitmap, "struct variant ", "Paint::Bitmap") {
    return std::make_tuple(req("asset", &Paint::Bitmap::asset), req("xf", &Paint::Bitmap::xf),
                           def("repeat", &Paint::Bitmap::repeat, true));
}

QZ_RECORD(StrokeStyle, "struct ", "StrokeStyle") {
    return std::make_tuple(req("paint", &StrokeStyle::paint), req("width", &StrokeStyle::width),
                           def("cap", &StrokeStyle::cap, LineCap::Round),
                           def("join", &StrokeStyle::join, LineJoin::Round),
                           def("dash", &StrokeStyle::dash, std::vector<double>{}),
                           def_pair("taper", &StrokeStyle::taper, {1.0, 1.0}));
}

QZ_RECORD(Shape, "struct ", "Shape") {
    return std::make_tuple(req("path", &Shape::path), opt_req("fill", &Shape::fill),
                           opt_req("stroke", &Shape::stroke), def("fill_rule", &Shape::fill_rule, FillRule::NonZero));
}

QZ_RECORD(Transform, "struct ", "Transform") {
    return std::make_tuple(req("x", &Transform::x), req("y", &Transform::y), req("scale_x", &Transform::scale_x),
                           req("scale_y", &Transform::scale_y), req("rotation", &Transform::rotation),
                           def("skew_x", &Transform::skew_x, 0.0));
}

QZ_RECORD(Tint, "struct ", "Tint") {
    return std::make_tuple(req("color", &Tint::color), req("amount", &Tint::amount));
}

QZ_RECORD(ColorTransform, "struct ", "ColorTransform") {
    return std::make_tuple(req("mul", &ColorTransform::mul), req("add", &ColorTransform::add));
}

QZ_RECORD(Filter::DropShadow, "struct variant ", "Filter::DropShadow") {
    return std::make_tuple(req("color", &Filter::DropShadow::color), req("dx", &Filter::DropShadow::dx),
                           req("dy", &Filter::DropShadow::dy), req("blur", &Filter::DropShadow::blur),
                           req("strength", &Filter::DropShadow::strength));
}

QZ_RECORD(Filter::Glow, "struct variant ", "Filter::Glow") {
    return std::make_tuple(req("color", &Filter::Glow::color), req("blur", &Filter::Glow::blur),
                           req("strength", &Filter::Glow::strength));
}

QZ_RECORD(Filter::Blur, "struct variant ", "Filter::Blur") {
    return std::make_tuple(req("radius", &Filter::Blur::radius));
}

QZ_RECORD(TextSpan, "struct ", "TextSpan") {
    return std::make_tuple(req_usize("start", &TextSpan::start), req_usize("end", &TextSpan::end),
                           def("color", &TextSpan::color, std::nullopt), def("size", &TextSpan::size, std::nullopt),
                           def("bold", &TextSpan::bold, std::nullopt),
                           def("italic", &TextSpan::italic, std::nullopt));
}

QZ_RECORD(TextBox, "struct ", "TextBox") {
    return std::make_tuple(req("text", &TextBox::text), req("size", &TextBox::size), req("color", &TextBox::color),
                           def("align", &TextBox::align, TextAlign::Left), def("width", &TextBox::width, 0.0),
                           def("font", &TextBox::font, ""), def("bold", &TextBox::bold, false),
                           def("italic", &TextBox::italic, false), def("input", &TextBox::input, false),
                           def("spans", &TextBox::spans, std::vector<TextSpan>{}));
}

QZ_RECORD(Instance, "struct ", "Instance") {
    return std::make_tuple(req("symbol", &Instance::symbol), def("first_frame", &Instance::first_frame, 0u),
                           def("loop_mode", &Instance::loop_mode, LoopMode::Loop));
}

QZ_RECORD(Bitmap, "struct ", "Bitmap") { return std::make_tuple(req("asset", &Bitmap::asset)); }

QZ_RECORD(Element, "struct ", "Element") {
    // The kind entry can lead back here: a Group holds a list of Elements, so this table is used
    // recursively, one level for each nested group.
    return std::make_tuple(req("id", &Element::id), def("name", &Element::name, ""),
                           req("transform", &Element::transform), def("alpha", &Element::alpha, 1.0f),
                           def("tint", &Element::tint, std::nullopt), def("color", &Element::color, std::nullopt),
                           def("filters", &Element::filters, std::vector<Filter>{}),
                           def("blend", &Element::blend, BlendMode::Normal), req("kind", &Element::kind));
}

QZ_RECORD(TweenSpec, "struct ", "TweenSpec") {
    return std::make_tuple(def("ease", &TweenSpec::ease, 0.0f), def("spins", &TweenSpec::spins, 0),
                           def("curve", &TweenSpec::curve, std::nullopt), def("orient", &TweenSpec::orient, false));
}

QZ_RECORD(FrameSound, "struct ", "FrameSound") {
    return std::make_tuple(req("asset", &FrameSound::asset), def("sync", &FrameSound::sync, SoundSync::Event),
                           def("loops", &FrameSound::loops, 1u), def("volume", &FrameSound::volume, 1.0f));
}

QZ_RECORD(Keyframe, "struct ", "Keyframe") {
    return std::make_tuple(req("start", &Keyframe::start), req("duration", &Keyframe::duration),
                           def("elements", &Keyframe::elements, std::vector<Element>{}),
                           def("tween", &Keyframe::tween, std::nullopt), def("label", &Keyframe::label, ""),
                           def("script", &Keyframe::script, ""), def("sound", &Keyframe::sound, std::nullopt));
}

QZ_RECORD(Layer, "struct ", "Layer") {
    return std::make_tuple(req("id", &Layer::id), req("name", &Layer::name), def("visible", &Layer::visible, true),
                           def("locked", &Layer::locked, false), def("outline", &Layer::outline, false),
                           def("kind", &Layer::kind, LayerKind::Normal), req("keyframes", &Layer::keyframes),
                           def("parent", &Layer::parent, std::nullopt), def("collapsed", &Layer::collapsed, false),
                           def("guide", &Layer::guide, std::nullopt));
}

QZ_RECORD(Timeline, "struct ", "Timeline") { return std::make_tuple(req("layers", &Timeline::layers)); }

QZ_RECORD(Symbol, "struct ", "Symbol") {
    return std::make_tuple(req("id", &Symbol::id), req("name", &Symbol::name), req("kind", &Symbol::kind),
                           req("timeline", &Symbol::timeline), def("linkage", &Symbol::linkage, ""));
}

QZ_RECORD(AssetKind::Image, "struct variant ", "AssetKind::Image") {
    return std::make_tuple(req("width", &AssetKind::Image::width), req("height", &AssetKind::Image::height));
}

QZ_RECORD(AssetKind::Sound, "struct variant ", "AssetKind::Sound") {
    return std::make_tuple(def("format", &AssetKind::Sound::format, ""));
}

QZ_RECORD(Asset, "struct ", "Asset") {
    return std::make_tuple(req("id", &Asset::id), req("name", &Asset::name), req("kind", &Asset::kind));
}

QZ_RECORD(Scene, "struct ", "Scene") {
    return std::make_tuple(req("id", &Scene::id), req("name", &Scene::name), req("timeline", &Scene::timeline));
}

QZ_RECORD(GuideLine, "struct ", "GuideLine") {
    return std::make_tuple(req("vertical", &GuideLine::vertical), req("pos", &GuideLine::pos));
}

QZ_RECORD(Document, "struct ", "Document") {
    // The tuple is built anew whenever fields() is called, and default_root_name() runs each time
    // with it.
    return std::make_tuple(def("format_version", &Document::format_version, 0u), req("width", &Document::width),
                           req("height", &Document::height), req("fps", &Document::fps),
                           req("background", &Document::background), req("root", &Document::root),
                           def("symbols", &Document::symbols, std::vector<Symbol>{}),
                           def("assets", &Document::assets, std::vector<Asset>{}), req("next_id", &Document::next_id),
                           def("root_name", &Document::root_name, default_root_name()),
                           def("scenes", &Document::scenes, std::vector<Scene>{}),
                           def("swatches", &Document::swatches, std::vector<Rgba>{}),
                           def("guides", &Document::guides, std::vector<GuideLine>{}));
}

#undef QZ_RECORD

// ---- enums with data -------------------------------------------------------------------------------------

namespace {

// The position of a name is the numeric value of its PathCmd::Verb: reading casts the index to the
// verb, and writing casts the verb back to an index. A new verb has to take the same place here as
// in the enum, or commands would be written under the wrong name.
constexpr std::array<std::string_view, 5> kPathNames{"M", "L", "Q", "C", "Z"};
// Writing picks the name by v.value.index() and reading picks the type by the switch in
// read_custom(), so names, cases and variant alternatives must keep one order. With Linear at 1,
// index 1 has to be Paint::Linear in both directions.
constexpr std::array<std::string_view, 4> kPaintNames{"Solid", "Linear", "Radial", "Bitmap"};
constexpr std::array<std::string_view, 3> kFilterNames{"DropShadow", "Glow", "Blur"};
// ElementKind is itself the variant, so its own index() selects the name. Group comes last and is
// what the default case reads.
constexpr std::array<std::string_view, 5> kKindNames{"Shape", "Instance", "Text", "Bitmap", "Group"};
constexpr std::array<std::string_view, 2> kAssetNames{"Image", "Sound"};

// A struct variant's payload, or the error of a bare variant name.
template <class T> bool struct_variant(Reader& r, bool object_form, T& out) {
    if (!object_form) return unit_variant_given(r, "struct variant");
    return read_record(r, out);
}

// The payload is the inner value itself, so it goes through read() for its type, be that a record
// such as Shape or the plain list of a Group.
template <class T> bool newtype_variant(Reader& r, bool object_form, T& out) {
    if (!object_form) return unit_variant_given(r, "newtype variant");
    return read(r, out);
}

}  // namespace

bool read_custom(Reader& r, PathCmd& v) {
    // read_enum() passes the index of the name it found and the form it met: object_form is false
    // for a bare name. The verb is set first because arity() depends on it.
    return read_enum(r, kPathNames, [&](std::size_t index, bool object_form) {
        v.verb = PathCmd::Verb(index);
        // Clears what an earlier command may have left in v, so the slots past this verb's arity()
        // hold zeros and not old numbers.
        v.v = {};
        // Z has no numbers: the bare name is complete as it stands, and the object form must hold
        // a unit payload. Returning here also keeps index 4 away from the four-entry names table
        // below.
        if (v.verb == PathCmd::Verb::Z) return object_form ? read_unit(r) : true;
        if (!object_form) return unit_variant_given(r, "tuple variant");
        const std::size_t n = std::size_t(v.arity());
        // Built once: a path may hold millions of commands.
        static const auto names = [] {
            // Four entries cover M, L, Q and C, the verbs that get this far. The count in the
            // second text comes from a temporary command's arity(), so the message cannot drift
            // from what is read.
            std::array<std::pair<std::string, std::string>, 4> out;
            for (std::size_t i = 0; i < out.size(); ++i) {
                out[i].first = "PathCmd::" + std::string(kPathNames[i]);
                out[i].second = out[i].first + " with " + std::to_string(PathCmd{PathCmd::Verb(i), {}}.arity()) +
                                " elements";
            }
            return out;
        }();
        Exp exp{"tuple variant ", names[index].first};
        Exp short_exp{"tuple variant ", names[index].second};
        return read_fixed_seq(r, n, exp, short_exp, [&](std::size_t i) { return read_f64(r, v.v[i], "f64"); });
    });
}

bool read_custom(Reader& r, Paint& v) {
    return read_enum(r, kPaintNames, [&](std::size_t index, bool object_form) {
        switch (index) {
        case 0: {
            // The color is read into a local and assigned on success, so a failed Solid leaves v
            // as it was. The other cases switch v to the new alternative before reading and may
            // leave it half filled.
            Paint::Solid s;
            if (!newtype_variant(r, object_form, s.color)) return false;
            v.value = s;
            return true;
        }
        case 1: return struct_variant(r, object_form, v.value.emplace<Paint::Linear>());
        case 2: return struct_variant(r, object_form, v.value.emplace<Paint::Radial>());
        // Index 3 lands here. The last variant sits under default so that the lambda returns on
        // every path; a fifth name added to the table without its own case would be read as a
        // Bitmap.
        default: return struct_variant(r, object_form, v.value.emplace<Paint::Bitmap>());
        }
    });
}

bool read_custom(Reader& r, Filter& v) {
    // emplace() runs while the arguments are evaluated, before struct_variant() looks at
    // object_form, so even a bare name that ends in an error has already replaced the old value of
    // v.
    return read_enum(r, kFilterNames, [&](std::size_t index, bool object_form) {
        switch (index) {
        case 0: return struct_variant(r, object_form, v.value.emplace<Filter::DropShadow>());
        case 1: return struct_variant(r, object_form, v.value.emplace<Filter::Glow>());
        default: return struct_variant(r, object_form, v.value.emplace<Filter::Blur>());
        }
    });
}

bool read_custom(Reader& r, ElementKind& v) {
    return read_enum(r, kKindNames, [&](std::size_t index, bool object_form) {
        switch (index) {
        case 0: return newtype_variant(r, object_form, v.emplace<Shape>());
        case 1: return newtype_variant(r, object_form, v.emplace<Instance>());
        case 2: return newtype_variant(r, object_form, v.emplace<TextBox>());
        case 3: return newtype_variant(r, object_form, v.emplace<Bitmap>());
        // A Group's payload is the list of its elements with no record around it, and
        // write_custom() mirrors that. Elements hold an ElementKind in turn, so nested groups
        // recurse through here and use call stack with their depth.
        default: return newtype_variant(r, object_form, v.emplace<Group>().elements);
        }
    });
}

bool read_custom(Reader& r, AssetKind& v) {
    return read_enum(r, kAssetNames, [&](std::size_t index, bool object_form) {
        // An index other than 0 is taken as Sound, so a third asset kind needs its own branch.
        if (index == 0) return struct_variant(r, object_form, v.value.emplace<AssetKind::Image>());
        return struct_variant(r, object_form, v.value.emplace<AssetKind::Sound>());
    });
}

// Copies s in runs: run marks the first byte not yet written, and a byte that needs escaping first
// flushes the run before it. For a"b the output gets an opening quote, a, \", b and the closing
// quote. Bytes from 0x80 up pass unchanged and unchecked, so the output is valid UTF-8 only if s
// is.
void append_quoted(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // would be taken for control characters by the 0x20 test.
        unsigned char c = static_cast<unsigned char>(s[i]);
        const char* esc = nullptr;
        switch (c) {
        case '"': esc = "\\\""; break;
        case '\\': esc = "\\\\"; break;
        case '\b': esc = "\\b"; break;
        case '\f': esc = "\\f"; break;
        case '\n': esc = "\\n"; break;
        case '\r': esc = "\\r"; break;
        case '\t': esc = "\\t"; break;
        default:
            // This continue belongs to the for loop, not to the switch: a plain byte stays in the
            // current run. A control byte without a short escape leaves the switch with esc still
            // null.
            if (c >= 0x20) continue;
        }
        out.append(s.substr(run, i - run));
        if (esc) {
            out += esc;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        run = i + 1;
    }
    // run equals s.size() when the last byte was escaped; substr() then returns an empty view, as
    // it does for an empty s.
    out.append(s.substr(run));
    out += '"';
}

void Writer::string(std::string_view s) { append_quoted(out, s); }

void write_custom(Writer& w, const PathCmd& v) {
    std::string_view name = kPathNames[std::size_t(v.verb)];
    // Z is written as a bare string, the form read_custom() accepts without a payload; the other
    // verbs carry a list of arity() numbers.
    if (v.verb == PathCmd::Verb::Z) {
        w.string(name);
        return;
    }
    write_variant(w, name, [&] {
        w.begin('[');
        for (int i = 0; i < v.arity(); ++i) {
            w.item();
            write_f64(w, v.v[std::size_t(i)]);
        }
        w.end(']', true);
    });
}

void write_custom(Writer& w, const Paint& v) {
    write_variant(w, kPaintNames[v.value.index()], [&] {
        std::visit(
            [&](const auto& p) {
                // Solid has no field table: its color is the whole payload, as in read_custom().
                // The test has to be if constexpr, since both branches would otherwise be compiled
                // for each alternative.
                if constexpr (std::is_same_v<std::decay_t<decltype(p)>, Paint::Solid>) write(w, p.color);
                else write_record(w, p);
            },
            v.value);
    });
}

void write_custom(Writer& w, const Filter& v) {
    write_variant(w, kFilterNames[v.value.index()], [&] { std::visit([&](const auto& f) { write_record(w, f); }, v.value); });
}

void write_custom(Writer& w, const ElementKind& v) {
    write_variant(w, kKindNames[v.index()], [&] {
        std::visit(
            [&](const auto& k) {
                // The same split as when reading: a Group contributes its bare list, and the other
                // kinds go through write() for their own type.
                if constexpr (std::is_same_v<std::decay_t<decltype(k)>, Group>) write(w, k.elements);
                else write(w, k);
            },
            v);
    });
}

void write_custom(Writer& w, const AssetKind& v) {
    write_variant(w, kAssetNames[v.value.index()], [&] { std::visit([&](const auto& k) { write_record(w, k); }, v.value); });
}

// ---- entry points ----------------------------------------------------------------------------------------

template <class T> Result<T> read_json_with(Reader& r) {
    T value{};
    // end() runs after a successful read and turns leftover text into an error, so a second value
    // after the first is refused. On failure the partly filled value is dropped.
    if (!read(r, value) || !r.end()) {
        // message() adds line and column only when a position is held, so the position is settled
        // before the text is built.
        r.fix_position();
        return fail(r.message());
    }
    return value;
}

// budget may be null, which is what read_json() passes.
template <class T> Result<T> read_json_within(std::string_view text, bool validate_utf8, LoadBudget* budget) {
    Reader r(text, validate_utf8, budget);
    return read_json_with<T>(r);
}

template <class T> Result<T> read_json(std::string_view text, bool validate_utf8) {
    return read_json_within<T>(text, validate_utf8, nullptr);
}

template <class T> std::string write_json(const T& value) {
    Writer w;
    write(w, value);
    // out is a member of w, so a plain return would copy the whole string; the move hands its
    // buffer over.
    return std::move(w.out);
}

// The templates are defined in this source file, so other translation units can link only against
// the types instantiated here. A new top-level type has to join the QZ_JSON_TYPES list, or its use
// ends in a link error.
#define QZ_JSON_TYPE(T)                                                                                     \
    template Result<T> read_json<T>(std::string_view, bool);                                                \
    template std::string write_json<T>(const T&);
QZ_JSON_TYPES(QZ_JSON_TYPE)
#undef QZ_JSON_TYPE

}  // namespace qz::json

namespace qz {

Result<Document> read_document_json(std::string_view text, bool validate_utf8, LoadBudget* budget) {
    return json::read_json_within<Document>(text, validate_utf8, budget);
}

// Parses text that may still be coming in: the Reader gets its bytes from ArrivingBytes. This
// overload has no validate_utf8 switch.
Result<Document> read_document_json(ArrivingBytes& text, LoadBudget* budget) {
    json::Reader r(text, budget);
    return json::read_json_with<Document>(r);
}

std::string write_document_json(const Document& document, int* nesting) {
    json::Writer w;
    json::write(w, document);
    // nesting may be null. The depth is asked for after the write, when max_depth() can cover the
    // whole document.
    if (nesting) *nesting = w.max_depth();
    return std::move(w.out);
}

}  // namespace qz
