// FLA/XFL container and document: the zip archive into a path map, "DOMDocument.xml" into the stage, the
// library media (bitmaps, stored bitmaps, sounds), the symbols in two passes, the scenes, and the finish.
//
// Sections: container · stored bitmaps · media · symbols and scenes · the document.

#include <qz/import/wav.h>
#include "xfl_import.h"

#include <qz/core/color.h>
#include <qz/core/text.h>
#include <qz/core/zip_archive.h>

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace qz::import {
namespace {

constexpr const char* kTooMuchUnpacked = "FLA-Archiv ist entpackt größer als 1 GiB";

Unexpected<Error> too_much_unpacked() {
    return fail(kTooMuchUnpacked);
}

bool begins(ByteView data, std::string_view prefix) {
    return data.size() >= prefix.size() && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

} // namespace

// ---- container ----

Result<XflArchive> read_xfl_archive(ByteView data, LoadBudget& unpacked) {
    auto zip = ZipReader::open(data);
    if (!zip) return unexpected(std::move(zip.error()));
    if (zip->size() > kMaxXflEntries) return fail("FLA-Archiv hat mehr als 100000 Einträge");
    XflArchive archive;
    archive.reserve(zip->size());
    for (std::size_t i = 0; i < zip->size(); ++i) {
        auto entry = zip->entry(i);
        if (!entry) return unexpected(std::move(entry.error()));
        std::string path = std::move(entry->name);
        if (path.ends_with('/') || path.ends_with('\\')) continue;
        auto bytes = zip->read_counted(*entry, unpacked);
        if (!bytes) return unpacked.exceeded() ? too_much_unpacked() : unexpected(std::move(bytes.error()));
        std::replace(path.begin(), path.end(), '\\', '/');
        archive.insert_or_assign(std::move(path), make_bytes(std::move(*bytes)));
    }
    return archive;
}

std::optional<SharedBytes> xfl_file_lookup(const XflArchive& archive, const std::string& path) {
    auto it = archive.find(path);
    if (it == archive.end()) return std::nullopt;
    return it->second;
}

Result<ImportResult> import_xfl(ByteView data) {
    if (begins(data, "\xD0\xCF\x11\xE0"))
        return fail("Diese .fla liegt im alten Binärformat vor. Bitte im Zip-Format (XFL) speichern oder als "
                    ".swf exportieren und die SWF importieren.");
    LoadBudget unpacked(kMaxXflUnpacked);
    auto archive = read_xfl_archive(data, unpacked);
    if (!archive) return unexpected(std::move(archive.error()));
    return read_xfl_document([&](const std::string& path) { return xfl_file_lookup(*archive, path); },
                             unpacked);
}

Result<ImportResult> import_xfl_folder(const XflFiles& files) {
    LoadBudget unpacked(kMaxXflUnpacked);
    for (const auto& [path, bytes] : files)
        if (!unpacked.take(bytes ? bytes->size() : 0)) return too_much_unpacked();
    return read_xfl_document([&](const std::string& path) { return xfl_file_lookup(files, path); }, unpacked);
}

// ---- stored bitmaps ----

namespace {

// The pixel data of a compressed stored bitmap: the chunks' payloads form one zlib stream, inflated into
// at most `size` bytes. Every chunk must lie within the data, even those past the pixels.
Result<Bytes> inflate_chunk_chain(ByteView data, std::size_t size, LoadBudget* unpacked) {
    std::vector<ByteView> chunks;
    for (std::size_t at = 26; at + 2 <= data.size();) {
        std::size_t length = le16(data.data() + at);
        if (length == 0) break;
        if (at + 2 + length > data.size()) return fail("Bitmap-Block reicht über das Dateiende");
        chunks.push_back(data.subspan(at + 2, length));
        at += 2 + length;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fail("zu wenig Speicher zum Entpacken");
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&z, &inflateEnd);
    // The output grows with what the stream yields, so that a header cannot make us allocate the pixels of
    // a picture that is not there.
    Bytes out;
    std::size_t filled = 0, next = 0;
    while (filled < size) {
        if (z.avail_in == 0 && next < chunks.size()) {
            z.next_in = const_cast<Bytef*>(chunks[next].data());
            z.avail_in = uInt(chunks[next++].size());
        }
        if (filled == out.size()) out.resize(std::min(size, std::max<std::size_t>(out.size() * 2, 1 << 16)));
        std::size_t room = out.size() - filled;
        if (unpacked) room = std::size_t(std::min<std::uint64_t>(room, unpacked->left() + 1));
        z.next_out = out.data() + filled;
        z.avail_out = uInt(room);
        int status = inflate(&z, Z_NO_FLUSH);
        std::size_t produced = room - z.avail_out;
        if (unpacked && !unpacked->take(produced)) return too_much_unpacked();
        filled += produced;
        // No progress once every chunk is fed: the stream ends short of the pixels.
        if (status == Z_STREAM_END || status == Z_BUF_ERROR) break;
        if (status != Z_OK) return fail("zlib-Daten beschädigt");
    }
    out.resize(filled);
    return out;
}

} // namespace

Result<DecodedImage> decode_stored_bitmap(ByteView data, LoadBudget* unpacked) {
    if (data.size() < 30 || data[0] != 0x03 || data[1] != 0x05) return fail("Kein gespeichertes Bitmap");
    const std::uint32_t width = le16(data.data() + 4), height = le16(data.data() + 6);
    if (auto checked = check_image_size(width, height); !checked) return unexpected(checked.error());
    const bool premultiplied = data[24] != 0, compressed = data[25] != 0;
    const std::size_t size = std::size_t(width) * height * 4;

    Bytes pixels;
    if (compressed) {
        auto inflated = inflate_chunk_chain(data, size, unpacked);
        if (!inflated) return unexpected(std::move(inflated.error()));
        pixels = std::move(*inflated);
        if (pixels.size() < size) return fail("Bitmap-Daten zu kurz");
    } else {
        if (data.size() - 26 < size) return fail("Bitmap-Daten zu kurz");
        if (unpacked && !unpacked->take(size)) return too_much_unpacked();
        pixels.assign(data.begin() + 26, data.begin() + 26 + std::ptrdiff_t(size));
    }
    // A, R, G, B to R, G, B, A in place; premultiplied colours are divided back by their alpha.
    for (std::size_t i = 0; i < size; i += 4) {
        std::uint8_t* p = pixels.data() + i;
        std::rotate(p, p + 1, p + 4);
        if (premultiplied)
            unpremultiply(p);
        else
            p[3] = 255;
    }
    return DecodedImage{width, height, std::move(pixels)};
}

// ---- media ----

namespace {

// The item's data: "bin/" + the first attribute when it names a file, else "LIBRARY/" + "href".
std::optional<SharedBytes> item_data(const XflFileLookup& lookup, pugi::xml_node item, const char* bin_name) {
    if (item.attribute(bin_name))
        if (auto data = lookup("bin/" + xfl_text(item, bin_name))) return data;
    if (item.attribute("href")) return lookup("LIBRARY/" + xfl_text(item, "href"));
    return std::nullopt;
}

Result<void> read_bitmaps(XflContext& c, const XflFileLookup& lookup, pugi::xml_node media,
                          LoadBudget& unpacked) {
    // Several items may name one file: it is decoded and counted once, and they share its pixels. The
    // file's bytes stay referenced here, so that no other file can take its address.
    struct Decoded {
        SharedBytes file;
        std::optional<AssetKind::Image> image;
    };
    std::unordered_map<const Bytes*, Decoded> decoded_files;
    for (pugi::xml_node item : xfl_children(media, "DOMBitmapItem")) {
        std::string name = xfl_text(item, "name", "Bitmap");
        std::optional<AssetKind::Image> image;
        if (std::optional<SharedBytes> data = item_data(lookup, item, "bitmapDataHRef")) {
            auto [at, fresh] = decoded_files.try_emplace(data->get(), Decoded{*data, std::nullopt});
            if (fresh) {
                std::optional<DecodedImage> pixels;
                if (auto decoded = decode_image(**data)) {
                    if (!unpacked.take(decoded->rgba.size())) return too_much_unpacked();
                    pixels = std::move(*decoded);
                } else if (auto stored = decode_stored_bitmap(**data, &unpacked)) {
                    pixels = std::move(*stored);
                } else if (unpacked.exceeded()) {
                    return too_much_unpacked();
                }
                if (pixels)
                    at->second.image = AssetKind::Image{pixels->width, pixels->height, make_bytes(std::move(pixels->rgba))};
            }
            image = at->second.image;
        }
        if (!image) {
            c.warn(fmt::format("Bild \"{}\" konnte nicht gelesen werden", name));
            continue;
        }
        std::uint64_t id = c.take_id();
        c.document.assets.push_back(Asset{id, name, AssetKind(std::move(*image))});
        c.bitmaps.insert_or_assign(std::move(name), id);
    }
    return {};
}

// The format of a sound file told by its first bytes, or empty for raw samples.
std::string_view sound_format(ByteView data) {
    if (begins(data, "RIFF")) return "wav";
    if (begins(data, "OggS")) return "ogg";
    if (begins(data, "fLaC")) return "flac";
    if (begins(data, "ID3") || (data[0] == 0xFF && data[1] >= 0xE0)) return "mp3";
    return {};
}

// Raw samples as the item's "format" text describes them (such as "22kHz 8bit Stereo"), in a WAV file.
std::optional<Bytes> raw_sound(std::string_view description, ByteView samples) {
    std::string format = ascii_lower(description);
    if (format.empty()) return std::nullopt;
    std::uint32_t rate = 44100;
    if (format.starts_with('5'))
        rate = 5512;
    else if (format.starts_with("11"))
        rate = 11025;
    else if (format.starts_with("22"))
        rate = 22050;
    else if (format.starts_with("48"))
        rate = 48000;
    std::uint16_t bits = format.find("8bit") != std::string::npos ? 8 : 16;
    std::uint16_t channels = format.find("stereo") != std::string::npos ? 2 : 1;
    return write_wav(rate, channels, bits, samples);
}

// The item name's last part, its extension replaced by the format unless it names it already.
std::string sound_asset_name(std::string_view item_name, std::string_view format) {
    std::string_view part = item_name.substr(item_name.rfind('/') + 1);
    std::string lower = ascii_lower(part);
    if (lower.ends_with(format) && lower.size() > format.size() &&
        lower[lower.size() - format.size() - 1] == '.')
        return std::string(part);
    std::string name(part.substr(0, part.rfind('.')));
    name += '.';
    name += format;
    return name;
}

Result<void> read_sounds(XflContext& c, const XflFileLookup& lookup, pugi::xml_node media,
                         LoadBudget& unpacked) {
    for (pugi::xml_node item : xfl_children(media, "DOMSoundItem")) {
        std::string name = xfl_text(item, "name", "Sound");
        std::optional<SharedBytes> data = item_data(lookup, item, "soundDataHRef");
        std::string_view format;
        SharedBytes file;
        if (data && (*data)->size() >= 8) {
            format = sound_format(**data);
            if (!format.empty()) {
                file = *data; // the archive's bytes, shared
            } else if (auto wav = raw_sound(xfl_text(item, "format"), **data)) {
                if (!unpacked.take(wav->size())) return too_much_unpacked();
                format = "wav";
                file = make_bytes(std::move(*wav));
            }
        }
        if (!file) {
            c.warn(fmt::format("Sound \"{}\" konnte nicht gelesen werden (unbekanntes Format)", name));
            continue;
        }
        std::uint64_t id = c.take_id();
        AssetKind::Sound sound{std::string(format), std::move(file)};
        c.document.assets.push_back(Asset{id, sound_asset_name(name, format), AssetKind(std::move(sound))});
        c.sounds.insert_or_assign(std::move(name), id);
    }
    return {};
}

// ---- symbols and scenes ----

// An XML file as text: UTF-8, ill-formed sequences replaced. Each text is a copy, so it counts as unpacked.
Result<std::string> xml_text(const Bytes& bytes, LoadBudget& unpacked) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string text = is_valid_utf8(raw) ? std::string(raw) : utf8_lossy(raw);
    if (!unpacked.take(text.size())) return too_much_unpacked();
    return text;
}

// Parses `text` in place: the tree points into it.
pugi::xml_parse_result parse_xml(pugi::xml_document& xml, std::string& text) {
    return xml.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
}

struct PendingSymbol {
    std::size_t index = 0; // in the document's symbols
    std::string text;
};

SymbolKind symbol_kind(pugi::xml_node root) {
    std::string_view type = root.attribute("symbolType").value();
    if (type == "button") return SymbolKind::Button;
    if (type == "graphic") return SymbolKind::Graphic;
    return SymbolKind::MovieClip;
}

// The first pass: every include's symbol with its name, kind and linkage, so that every timeline read
// afterwards finds every symbol, whatever the order of the includes.
Result<std::vector<PendingSymbol>> register_symbols(XflContext& c, const XflFileLookup& lookup,
                                                    pugi::xml_node symbols, LoadBudget& unpacked) {
    std::vector<PendingSymbol> pending;
    for (pugi::xml_node include : xfl_children(symbols, "Include")) {
        if (!include.attribute("href")) continue;
        std::string href = xfl_text(include, "href");
        std::optional<SharedBytes> data = lookup("LIBRARY/" + href);
        if (!data) {
            c.warn(fmt::format("Bibliothekselement fehlt: {}", href));
            continue;
        }
        auto text = xml_text(**data, unpacked);
        if (!text) return unexpected(std::move(text.error()));
        pugi::xml_document xml;
        if (!xml.load_buffer(text->data(), text->size(), pugi::parse_default, pugi::encoding_utf8)) continue;
        pugi::xml_node root = xml.document_element();
        std::string name;
        if (root.attribute("name")) {
            name = xfl_text(root, "name");
        } else {
            std::string_view stem = href;
            while (stem.ends_with(".xml"))
                stem.remove_suffix(4);
            name = stem;
        }
        Symbol symbol;
        symbol.id = c.take_id();
        symbol.name = name;
        symbol.kind = symbol_kind(root);
        symbol.linkage = xfl_text(root, "linkageClassName");
        c.symbols.insert_or_assign(std::move(name), symbol.id);
        pending.push_back({c.document.symbols.size(), std::move(*text)});
        c.document.symbols.push_back(std::move(symbol));
    }
    return pending;
}

// The second pass: each symbol's timeline, the first "DOMTimeline" anywhere in its file.
void read_symbol_timelines(XflContext& c, std::vector<PendingSymbol> pending) {
    for (PendingSymbol& p : pending) {
        pugi::xml_document xml;
        if (!parse_xml(xml, p.text)) continue;
        if (pugi::xml_node timeline = xfl_descendant(xml, "DOMTimeline"))
            c.document.symbols[p.index].timeline.layers = read_xfl_timeline(c, timeline);
        std::string().swap(p.text);
    }
}

void read_scenes(XflContext& c, pugi::xml_node timelines) {
    std::size_t number = 0;
    xfl_each_child(timelines, "DOMTimeline", [&](pugi::xml_node timeline) {
        std::vector<Layer> layers = read_xfl_timeline(c, timeline);
        std::string name = xfl_text(timeline, "name", "Szene");
        if (number++ == 0) {
            c.document.root.layers = std::move(layers);
            c.document.root_name = std::move(name);
            return;
        }
        Scene scene;
        scene.name = std::move(name);
        scene.timeline.layers = std::move(layers);
        scene.id = c.take_id();
        c.document.scenes.push_back(std::move(scene));
    });
}

// ---- the document ----

// A value that arithmetic on huge numbers (a matrix of 1e200 mapping a path, say) took past the double
// range takes its field's default: a project file cannot hold it, and the document must load back as it
// was imported.
void finite_or(double& v, double fallback) {
    if (!std::isfinite(v)) v = fallback;
}

void settle_paint(Paint& paint) {
    if (auto* l = paint.get<Paint::Linear>()) {
        for (double* v : {&l->start.x, &l->start.y, &l->end.x, &l->end.y})
            finite_or(*v, 0);
    } else if (auto* r = paint.get<Paint::Radial>()) {
        for (double* v : {&r->center.x, &r->center.y, &r->radius})
            finite_or(*v, 0);
    } else if (auto* b = paint.get<Paint::Bitmap>()) {
        const std::array<double, 6> identity{1, 0, 0, 1, 0, 0};
        for (std::size_t i = 0; i < 6; ++i)
            finite_or(b->xf[i], identity[i]);
    }
}

void settle_element(Element& e) {
    Transform& t = e.transform;
    for (double* v : {&t.x, &t.y, &t.rotation, &t.skew_x})
        finite_or(*v, 0);
    finite_or(t.scale_x, 1);
    finite_or(t.scale_y, 1);
    for (Filter& f : e.filters) {
        if (auto* d = f.get<Filter::DropShadow>()) {
            for (double* v : {&d->dx, &d->dy, &d->blur})
                finite_or(*v, 0);
        } else if (auto* g = f.get<Filter::Glow>()) {
            finite_or(g->blur, 0);
        } else if (auto* b = f.get<Filter::Blur>()) {
            finite_or(b->radius, 0);
        }
    }
    if (Shape* s = e.get<Shape>()) {
        for (PathCmd& cmd : s->path)
            for (double& v : cmd.v)
                finite_or(v, 0);
        if (s->fill) settle_paint(*s->fill);
        if (s->stroke) {
            settle_paint(s->stroke->paint);
            finite_or(s->stroke->width, 0);
        }
    }
}

void settle_numbers(Document& d) {
    auto timeline = [](Timeline& t) {
        for (Layer& layer : t.layers)
            for (Keyframe& k : layer.keyframes)
                for (Element& e : k.elements)
                    settle_element(e); // groups are flattened on import
    };
    timeline(d.root);
    for (Scene& s : d.scenes)
        timeline(s.timeline);
    for (Symbol& s : d.symbols)
        timeline(s.timeline);
}

} // namespace

Result<ImportResult> read_xfl_document(const XflFileLookup& lookup) {
    LoadBudget unpacked(kMaxXflUnpacked);
    return read_xfl_document(lookup, unpacked);
}

Result<ImportResult> read_xfl_document(const XflFileLookup& lookup, LoadBudget& unpacked) {
    std::optional<SharedBytes> main = lookup("DOMDocument.xml");
    if (!main) return fail("DOMDocument.xml fehlt – keine gültige XFL/FLA-Datei");
    auto text = xml_text(**main, unpacked);
    if (!text) return unexpected(std::move(text.error()));
    pugi::xml_document xml;
    if (pugi::xml_parse_result parsed = parse_xml(xml, *text); !parsed) return fail(parsed.description());
    pugi::xml_node root = xml.document_element();

    XflContext c;
    double width = xfl_number(root, "width", 550), height = xfl_number(root, "height", 400);
    // A frame rate of 0 or less is left to the fix-up, which makes it 30.
    const double fps = xfl_number(root, "frameRate", 24);
    settle_stage_size(width, height, c.warnings);
    c.document = Document::make(width, height, fps);
    c.document.root.layers.clear();
    if (std::optional<Rgba> background = parse_hex_color(root.attribute("backgroundColor").value()))
        c.document.background = *background;

    if (pugi::xml_node media = xfl_child(root, "media")) {
        if (auto ok = read_bitmaps(c, lookup, media, unpacked); !ok) return unexpected(ok.error());
        if (auto ok = read_sounds(c, lookup, media, unpacked); !ok) return unexpected(ok.error());
    }
    auto pending = register_symbols(c, lookup, xfl_child(root, "symbols"), unpacked);
    if (!pending) return unexpected(std::move(pending.error()));
    read_symbol_timelines(c, std::move(*pending));
    read_scenes(c, xfl_child(root, "timelines"));

    if (c.document.root.layers.empty())
        c.document.root.layers.push_back(Layer::with_name(c.take_id(), "Ebene 1", 1));
    settle_numbers(c.document);
    if (auto fixed = c.document.fix_up(); !fixed) return unexpected(fixed.error());
    return ImportResult{std::move(c.document), {c.warnings.begin(), c.warnings.end()}};
}

} // namespace qz::import
