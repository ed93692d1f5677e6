// Memory that runs out during an import fails the import with a message instead of ending the program.
// Every allocation of this test program passes the replacement `operator new` of refuse_large.h, which
// refuses large requests while a test asks it to.

#include "swf_movie.h"

#include <qz/import/import.h>

#include "refuse_large.h"

namespace qz::import::test {
namespace {

using qz::test_support::RefuseLarge;

TEST(ImportMemory, RunningOutFailsTheImportWithAMessage) {
    // 64 KB of 2-bit ADPCM codes decode to about 512 KB of samples.
    Bytes codes(1 << 16, 0x5A);
    codes[0] = 0x00;
    MovieWriter m;
    m.add(swf::DefineSound{1, swf::SoundFormat{1, 22050, true, false}, 0xFFFFFFFF, codes});
    m.show_frame();
    const Bytes file = m.fws();
    {
        RefuseLarge refuse(256 << 10);
        auto r = import_file("film.swf", file);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "Nicht genug Speicher für den Import");
    }
    auto r = import_file("film.swf", file);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->document.assets.size(), 1u);
}

}  // namespace
}  // namespace qz::import::test
