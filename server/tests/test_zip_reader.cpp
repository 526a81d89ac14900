#include "zip_reader.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// What one step of a walk gave back.
struct step_result {
    long sought = 0;
    uint64_t at = 0;
    std::string bytes;
    int error = 0;
};

struct step {
    int origin;
    int64_t offset; // a step back goes to the library as its unsigned wrap, as unzip passes it
    size_t read;
};

std::vector<step_result> walk(zlib_filefunc64_def ff, const std::string& path, const std::vector<step>& steps) {
    std::vector<step_result> out;
    voidpf s = ff.zopen64_file(ff.opaque, path.c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
    if (!s) return out;
    for (const step& st : steps) {
        step_result r;
        r.sought = ff.zseek64_file(ff.opaque, s, static_cast<ZPOS64_T>(st.offset), st.origin);
        std::string buf(st.read, '\0');
        buf.resize(ff.zread_file(ff.opaque, s, buf.data(), static_cast<uLong>(buf.size())));
        r.bytes = buf;
        r.at = ff.ztell64_file(ff.opaque, s);
        r.error = ff.zerror_file(ff.opaque, s);
        out.push_back(r);
    }
    EXPECT_EQ(ff.zclose_file(ff.opaque, s), 0);
    return out;
}

// The blocks give what a plain stdio stream gives, step for step: across
// block edges, backwards as the search for the end record goes, past the
// end and before the start.
TEST(ZipReader, ReadsAsAStreamDoes) {
    ktest::TempDir dir;
    const int64_t block = 65536, size = 3 * block + 123;
    std::string bytes(static_cast<size_t>(size), '\0');
    uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 24);
    }
    const std::string path = dir.file("archive.zip");
    ASSERT_TRUE(ktest::write_file(path, bytes));
    const int SET = ZLIB_FILEFUNC_SEEK_SET, CUR = ZLIB_FILEFUNC_SEEK_CUR, END = ZLIB_FILEFUNC_SEEK_END;
    const std::vector<step> steps = {
        {END, 0, 10},                  // at the end: nothing
        {END, -1028, 1028},            // the last piece, as the end record is looked for
        {END, -2052, 1028},            // and the one before it
        {SET, block - 6, 20},          // across a block's edge
        {CUR, -30, 100},               // back over that edge
        {CUR, 0, 4},                   // on from there
        {SET, 2 * block + 100, 200000}, // over several blocks into the end: short
        {SET, size + 100, 5},          // past the end: nothing, and there it stays
        {CUR, -(size + 200), 3},       // before the start: refused, the place kept
        {SET, 0, static_cast<size_t>(size)},
        {SET, block, 0},
        {SET, size - 1, 1},
    };
    zlib_filefunc64_def plain{};
    fill_fopen64_filefunc(&plain);
    const std::vector<step_result> want = walk(plain, path, steps);
    const std::vector<step_result> got = walk(zip_reader_funcs(), path, steps);
    ASSERT_EQ(want.size(), steps.size());
    ASSERT_EQ(got.size(), steps.size());
    for (size_t i = 0; i < steps.size(); i++) {
        EXPECT_EQ(got[i].sought, want[i].sought) << "step " << i;
        EXPECT_EQ(got[i].at, want[i].at) << "step " << i;
        EXPECT_EQ(got[i].bytes.size(), want[i].bytes.size()) << "step " << i;
        EXPECT_TRUE(got[i].bytes == want[i].bytes) << "step " << i;
        EXPECT_EQ(got[i].error, want[i].error) << "step " << i;
    }
    EXPECT_EQ(got[9].bytes, bytes);

    EXPECT_EQ(zip_reader_funcs().zopen64_file(nullptr, dir.file("missing.zip").c_str(), ZLIB_FILEFUNC_MODE_READ),
              nullptr);
}

} // namespace
