#pragma once
// The first step of reading an SWF file: check the signature and give the uncompressed body.

#include <qz/core/result.h>
#include <qz/swf/bit_reader.h>

#include <cstdint>
#include <vector>

namespace qz::swf {

enum class Compression : uint8_t { None, Zlib, Lzma }; // "FWS", "CWS", "ZWS"

// The largest body that is unpacked; a file declaring more fails.
inline constexpr uint32_t max_body_size = 256u << 20;

struct Unpacked {
    Compression compression = Compression::None;
    uint8_t version = 0;
    uint32_t file_length = 0;      // as declared, the 8-byte header included
    std::vector<uint8_t> inflated; // the body of a compressed file
    ByteView stored;                  // the body of an uncompressed file: a view into the input,
                                   // which must outlive it

    // Everything after the 8-byte header, at most `file_length − 8` bytes. A compressed stream
    // that ends cleanly before that gives a shorter body.
    ByteView body() const { return compression == Compression::None ? stored : ByteView(inflated); }
};

// Fails with a short German text on a short file, a wrong signature, a declared length below 8 or
// above `max_body_size` + 8, or a damaged or broken-off stream.
Result<Unpacked> unpack(ByteView file);

} // namespace qz::swf
