// The GIF colour quantiser: exact palettes for frames with few colours, otherwise median cut over a
// 5-bit-per-channel histogram with two k-means passes, then nearest-entry mapping with optional
// serpentine Floyd–Steinberg diffusion.

#include "qz/exporter/gif.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qz::exporter {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Packs the colour as 0xRRGGBB and ignores alpha: (255, 128, 0) gives 0xFF8000. The top byte stays
// free, so key + 1 cannot overflow.
constexpr std::uint32_t rgb_key(const std::uint8_t* p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }

// Colours seen so far, up to a limit; an open-addressed table four times the limit.
class ColorSet {
public:
    // The size must be a power of two for the mask in `index_of`: limits of 255 and 256 both give
    // 1024. The limit may not exceed 256, because entries are stored as bytes.
    explicit ColorSet(std::size_t limit) : limit_(limit), slots_(std::max<std::size_t>(1024, limit * 4), 0) {}
    // The entry of `key`, adding it when new; -1 once more than `limit` colours were seen.
    int index_of(std::uint32_t key) {
        std::size_t mask = slots_.size() - 1;
        std::size_t h = (key * 2654435761u) & mask;
        while (true) {
            std::uint32_t s = slots_[h];
            // Slots hold key + 1, so that 0 can mean empty and black (key 0) is still
            // distinguishable. With at most 256 of 1024 slots used, probing reaches a match or an
            // empty slot.
            if (s == 0) {
                if (colors_.size() == limit_) return -1;
                slots_[h] = key + 1;
                index_[h] = std::uint8_t(colors_.size());
                colors_.push_back(key);
                return int(colors_.size() - 1);
            }
            if (s == key + 1) return index_[h];
            h = (h + 1) & mask;
        }
    }
    const std::vector<std::uint32_t>& colors() const { return colors_; }

private:
    std::size_t limit_;
    std::vector<std::uint32_t> slots_;
    std::array<std::uint8_t, 4096> index_{};
    std::vector<std::uint32_t> colors_;
};

// One histogram cell: the number of pixels and the sums of their full 8-bit channels, so means do
// not lose the three bits dropped from the index.
struct Bin {
    std::uint32_t count = 0;
    std::uint64_t sum[3] = {0, 0, 0};
};

// A bin index is five bits each of red, green and blue, red on top. For (200, 100, 50) the
// channels are 25, 12 and 6 and the bin is 25990; axis 1 gives 25990 >> 5 & 31 = 12.
int bin_channel(std::uint16_t bin, int axis) { return (bin >> (10 - 5 * axis)) & 31; }

// A half-open range of the used bins with its bounds in 5-bit steps. The bounds start inverted, so
// the first bin sets both.
struct Box {
    std::size_t begin = 0, end = 0;  // into the list of used bins
    std::uint64_t count = 0;
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    // On a tie the earlier axis wins, red before green before blue.
    int longest() const {
        int a = 0;
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[a] - lo[a]) a = k;
        return a;
    }
    int side() const { return hi[longest()] - lo[longest()]; }
};

// Computes the bounds from the bins themselves, so a half made by a split shrinks to the colours
// it holds.
Box make_box(const std::vector<std::uint16_t>& used, const std::vector<Bin>& hist, std::size_t begin, std::size_t end) {
    Box b;
    b.begin = begin;
    b.end = end;
    for (std::size_t i = begin; i < end; ++i) {
        b.count += hist[used[i]].count;
        for (int k = 0; k < 3; ++k) {
            int c = bin_channel(used[i], k);
            b.lo[k] = std::min(b.lo[k], c);
            b.hi[k] = std::max(b.hi[k], c);
        }
    }
    return b;
}

std::uint32_t distance2(const int* c, const Rgb& p) {
    int dr = c[0] - p[0], dg = c[1] - p[1], db = c[2] - p[2];
    return std::uint32_t(dr * dr + dg * dg + db * db);
}

// Nearest palette entry by squared RGB distance, exact: the colour cube is cut into 16³ cells, and each
// cell keeps (built on first use) the entries that can be nearest to some colour in it: those no farther
// from the cell than the smallest farthest-corner distance of any entry. Exact colours are remembered per
// frame.
class NearestEntry {
public:
    // Keeps a reference to the palette, which must outlive this object and stay unchanged, since
    // the cell lists and the cache depend on it. Only the first `opaque` entries are candidates,
    // so a transparent entry placed after them is not chosen.
    NearestEntry(const std::vector<Rgb>& palette, std::size_t opaque) : palette_(palette), opaque_(opaque) {}
    // Channels must lie in 0 to 255. Of equally near entries the lowest index wins, because the
    // lists are ascending and the comparison is strict.
    std::uint8_t find(const int* c) {
        std::uint32_t key = std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]);
        std::size_t slot = (key * 2654435761u) >> 16 & (kCache - 1);
        // The cache has one place per slot, and a colliding colour simply replaces the old one.
        // The full key is compared, so a collision costs time but not correctness; 0 marks an
        // empty slot.
        if (cache_key_[slot] == key + 1) return cache_value_[slot];
        // The cell comes from the top four bits of each channel: (200, 100, 50) falls into 12, 6,
        // 3, which covers 192–207, 96–111 and 48–63.
        const std::vector<std::uint8_t>& list = candidates(std::size_t(c[0] >> 4) << 8 | std::size_t(c[1] >> 4) << 4 |
                                                           std::size_t(c[2] >> 4));
        std::uint32_t best = ~0u;
        std::uint8_t best_index = 0;
        for (std::uint8_t i : list) {
            std::uint32_t d = distance2(c, palette_[i]);
            if (d < best) best = d, best_index = i;
        }
        cache_key_[slot] = key + 1;
        cache_value_[slot] = best_index;
        return best_index;
    }

private:
    const std::vector<std::uint8_t>& candidates(std::size_t cell) {
        std::vector<std::uint8_t>& list = cells_[cell];
        // An empty list means not built yet. With at least one opaque entry a built list is not
        // empty, as the entry that set the threshold passes its own test.
        if (!list.empty() || opaque_ == 0) return list;
        int lo[3] = {int(cell >> 8 & 15) * 16, int(cell >> 4 & 15) * 16, int(cell & 15) * 16};
        std::vector<std::uint32_t> near(opaque_);
        std::uint32_t threshold = ~0u;
        for (std::size_t i = 0; i < opaque_; ++i) {
            std::uint32_t dmin = 0, dmax = 0;
            for (int k = 0; k < 3; ++k) {
                int v = palette_[i][k], a = lo[k], b = lo[k] + 15;
                // Per axis, the distance to the nearest and to the farthest value of the cell. For
                // the range 192 to 207, an entry at 180 has 12 and 27, one at 200 has 0 and 8.
                int inside = v < a ? a - v : v > b ? v - b : 0;
                int far = std::max(std::abs(v - a), std::abs(v - b));
                dmin += std::uint32_t(inside * inside);
                dmax += std::uint32_t(far * far);
            }
            near[i] = dmin;
            threshold = std::min(threshold, dmax);
        }
        for (std::size_t i = 0; i < opaque_; ++i)
            if (near[i] <= threshold) list.push_back(std::uint8_t(i));
        return list;
    }

    static constexpr std::size_t kCache = 1 << 16;
    const std::vector<Rgb>& palette_;
    std::size_t opaque_;
    std::vector<std::vector<std::uint8_t>> cells_ = std::vector<std::vector<std::uint8_t>>(16 * 16 * 16);
    std::vector<std::uint32_t> cache_key_ = std::vector<std::uint32_t>(kCache, 0);
    std::vector<std::uint8_t> cache_value_ = std::vector<std::uint8_t>(kCache, 0);
};

// Builds a palette of at most `entries` colours from the opaque pixels; fewer when there are not
// enough distinct bins. Boxes are split first, then their means are refined.
std::vector<Rgb> median_cut(std::span<const std::uint8_t> rgba, std::size_t pixels, std::size_t entries) {
    std::vector<Bin> hist(1 << 15);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        if (p[3] < 128) continue;
        Bin& b = hist[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3];
        ++b.count;
        for (int k = 0; k < 3; ++k) b.sum[k] += p[k];
    }
    std::vector<std::uint16_t> used;
    for (std::size_t i = 0; i < hist.size(); ++i)
        if (hist[i].count) used.push_back(std::uint16_t(i));

    // Boxes are adjacent ranges of `used`. Sorting one range for a split leaves the others intact.
    std::vector<Box> boxes{make_box(used, hist, 0, used.size())};
    while (boxes.size() < entries) {
        // The box with the largest count × longest side is split next.
        std::size_t pick = boxes.size();
        std::uint64_t best = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // A box with a single bin cannot be split. If no other kind is left, `pick` keeps its
            // start value and the loop ends early.
            if (boxes[i].end - boxes[i].begin < 2) continue;
            // 1000 pixels over a side of 3 score 3000 and go before 200 pixels over a side of 10,
            // which score 2000.
            std::uint64_t score = boxes[i].count * std::uint64_t(boxes[i].side());
            if (score > best) best = score, pick = i;
        }
        if (pick == boxes.size()) break;
        Box box = boxes[pick];
        int axis = box.longest();
        std::sort(used.begin() + std::ptrdiff_t(box.begin), used.begin() + std::ptrdiff_t(box.end),
                  [axis](std::uint16_t a, std::uint16_t b) { return bin_channel(a, axis) < bin_channel(b, axis); });
        // The weighted median: the first bin at which the running count reaches half, kept inside the box.
        std::uint64_t half = box.count / 2, run = 0;
        std::size_t cut = box.begin + 1;
        // Stopping before the last bin leaves each half at least one. With counts 1, 1, 8 the half
        // is 5 and is not reached, so the cut falls before the 8.
        for (std::size_t i = box.begin; i < box.end - 1; ++i) {
            run += hist[used[i]].count;
            cut = i + 1;
            if (run >= half) break;
        }
        boxes[pick] = make_box(used, hist, box.begin, cut);
        boxes.push_back(make_box(used, hist, cut, box.end));
    }

    std::vector<std::array<double, 3>> means(boxes.size());
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        std::uint64_t s[3] = {0, 0, 0}, n = 0;
        for (std::size_t i = boxes[j].begin; i < boxes[j].end; ++i) {
            const Bin& b = hist[used[i]];
            n += b.count;
            for (int k = 0; k < 3; ++k) s[k] += b.sum[k];
        }
        for (int k = 0; k < 3; ++k) means[j][k] = n ? double(s[k]) / double(n) : 0;
    }
    // Two k-means passes over the bins' mean colours.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Rgb> current;
        for (const auto& m : means)
            current.push_back({std::uint8_t(std::lround(m[0])), std::uint8_t(std::lround(m[1])), std::uint8_t(std::lround(m[2]))});
        // Made anew for each pass, because its lists and cache hold only for one set of colours.
        NearestEntry nearest(current, current.size());
        std::vector<std::array<double, 4>> acc(means.size(), {0, 0, 0, 0});
        for (std::uint16_t u : used) {
            const Bin& b = hist[u];
            int c[3];
            // The bin's mean, rounded: a sum of 401 over 2 pixels gives (401 + 1) / 2 = 201.
            for (int k = 0; k < 3; ++k) c[k] = int((b.sum[k] + b.count / 2) / b.count);
            std::size_t best = nearest.find(c);
            for (int k = 0; k < 3; ++k) acc[best][k] += double(b.sum[k]);
            acc[best][3] += b.count;
        }
        for (std::size_t j = 0; j < means.size(); ++j)
            if (acc[j][3] > 0)
                for (int k = 0; k < 3; ++k) means[j][k] = acc[j][k] / acc[j][3];
    }
    std::vector<Rgb> palette;
    for (const auto& m : means)
        palette.push_back({std::uint8_t(std::lround(m[0])), std::uint8_t(std::lround(m[1])), std::uint8_t(std::lround(m[2]))});
    return palette;
}

}  // namespace

// Tries an exact palette first and falls back to `median_cut` when there are too many colours.
// Alpha below 128 counts as transparent, anything else as opaque. If `rgba` is shorter than the
// size demands, only the whole pixels present are read and the rest keep index 0.
IndexedFrame quantize_frame(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                            QuantizeOptions options) {
    IndexedFrame out;
    std::size_t pixels = std::size_t(width) * height;
    if (rgba.size() < pixels * 4) pixels = rgba.size() / 4;
    out.indexes.assign(std::size_t(width) * height, 0);
    bool any_transparent = false;
    for (std::size_t i = 0; i < pixels && !any_transparent; ++i) any_transparent = rgba[i * 4 + 3] < 128;
    // One of the 256 entries is reserved for transparency when it occurs.
    std::size_t entries = any_transparent ? 255 : 256;

    // Few colours: exactly those, undithered.
    ColorSet set(entries);
    bool exact = true;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        if (p[3] < 128) continue;
        int idx = set.index_of(rgb_key(p));
        if (idx < 0) {
            exact = false;
            break;
        }
        // If the exact attempt breaks off, the indexes written so far are replaced by the mapping
        // further down.
        out.indexes[i] = std::uint8_t(idx);
    }
    if (exact) {
        for (std::uint32_t c : set.colors()) out.palette.push_back({std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    } else {
        out.palette = median_cut(rgba, pixels, entries);
    }
    std::size_t opaque = out.palette.size();
    if (any_transparent) {
        // The transparent entry comes last, right behind the opaque ones, so its index is at most
        // 255.
        out.transparent = int(opaque);
        out.palette.push_back({0, 0, 0});
    }
    if (exact) {
        // A separate pass, because the transparent index is known only after all colours have been
        // counted.
        for (std::size_t i = 0; i < pixels; ++i)
            if (rgba[i * 4 + 3] < 128) out.indexes[i] = std::uint8_t(out.transparent);
        return out;
    }

    // Created after the last change to the palette, to which it keeps a reference.
    NearestEntry nearest(out.palette, opaque);
    if (!options.dither) {
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* p = &rgba[i * 4];
            if (p[3] < 128) {
                out.indexes[i] = std::uint8_t(out.transparent);
                continue;
            }
            int c[3] = {p[0], p[1], p[2]};
            out.indexes[i] = nearest.find(c);
        }
        return out;
    }
    // Serpentine Floyd–Steinberg; errors in sixteenths, two rows with a guard column on each side.
    std::size_t stride = std::size_t(width) + 2;
    std::vector<int> cur(stride * 3, 0), next(stride * 3, 0);
    for (std::uint32_t y = 0; y < height && std::size_t(y) * width < pixels; ++y) {
        bool left_to_right = y % 2 == 0;
        int dir = left_to_right ? 1 : -1;
        // After the swap `next` still holds the errors of the row before, which must not be
        // counted again.
        std::fill(next.begin(), next.end(), 0);
        for (std::uint32_t n = 0; n < width; ++n) {
            std::uint32_t x = left_to_right ? n : width - 1 - n;
            std::size_t i = std::size_t(y) * width + x;
            if (i >= pixels) break;
            const std::uint8_t* p = &rgba[i * 4];
            // A transparent pixel takes no error and passes none on, so colour does not bleed
            // across the gap.
            if (p[3] < 128) {
                out.indexes[i] = std::uint8_t(out.transparent);
                continue;
            }
            // Shifted by the guard column: at x = 0 the neighbour behind is column 0, and at the
            // right edge the one ahead is the last column, so neither needs a bounds check.
            std::size_t e = (std::size_t(x) + 1) * 3;
            int c[3];
            for (int k = 0; k < 3; ++k) {
                int err = cur[e + k];
                // Sixteenths are rounded to whole steps, halves away from zero: 24 gives 2, −24
                // gives −2, 7 gives 0.
                c[k] = std::clamp(p[k] + (err >= 0 ? err + 8 : err - 8) / 16, 0, 255);
            }
            std::uint8_t idx = nearest.find(c);
            out.indexes[i] = idx;
            for (int k = 0; k < 3; ++k) {
                // Measured from the clamped colour, so what the clamp cut off is not passed on.
                int err = c[k] - out.palette[idx][k];
                std::size_t ahead = std::size_t(std::ptrdiff_t(e) + dir * 3), behind = std::size_t(std::ptrdiff_t(e) - dir * 3);
                // The weights 7, 3, 5 and 1 add up to 16, so the whole error is distributed. An
                // error of 10 puts 70 on the next pixel, which it reads as 4. `ahead` and `behind`
                // follow the row's direction.
                cur[ahead + k] += err * 7;
                next[behind + k] += err * 3;
                next[e + k] += err * 5;
                next[ahead + k] += err;
            }
        }
        std::swap(cur, next);
    }
    return out;
}

// Hundredths of a second per frame: 24 fps gives 4, 30 gives 3, and 100 would give 1 but is raised
// to 2. Rates below 1, and NaN, count as 1 and give 100.
std::uint16_t gif_delay(double fps) {
    double d = std::round(100.0 / std::fmax(fps, 1.0));
    return std::uint16_t(std::clamp(d, 2.0, 65535.0));
}

}  // namespace qz::exporter
