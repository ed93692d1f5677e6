// Reads arbitrary bytes as an SWF file the way the importer does: unpack, every tag parsed (the
// tags of sprites too), every action of every DoAction and button read.
#include "swf_walk.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)qz::swf::testing::walk_file(qz::ByteView(data, size));
    return 0;
}
