// Stripes of damaged bytes told by their look, on the files real servers wrote: none in an
// undamaged file, and the place and the edges, to the byte, of one a copy was given.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "ProcessFolder.h"
#include "RealData.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"
#include "pages/StripeFinder.h"

using namespace ferrox;

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<STStripe> FindStripes(const std::vector<uint8_t>& image, const std::string& name) {
    const std::filesystem::path path = testfolders::ProcessPath("tarnwick-stripes", name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    CPageReader reader;
    EXPECT_TRUE(reader.Open(Utf8ToUtf16(path.string())));
    CStripeFinder finder;
    for (uint32_t p = 0; p < reader.GetPageCount(); ++p) finder.AddPage(p, image.data() + size_t(p) * page::kPageSize);
    std::vector<STStripe> stripes = finder.Finish(reader, kPrimaryFile);
    std::filesystem::remove(path);
    return stripes;
}

}  // namespace

TEST(StripeFinder, FindsNoneInUndamagedFilesAndTheBytesOfOneGivenToACopy) {
    const auto files = realdata::Files();
    if (files.empty()) GTEST_SKIP() << "no real files in " << realdata::Dir();
    // Places at no 64-byte boundary, so the edges are set by the bytes, not by the blocks.
    struct STPlace {
        uint32_t nResidue, nStart, nLength;
    };
    const STPlace places[] = {{5, 1000, 200}, {0, 37, 150}, {11, 7900, 292}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> clean = ReadAll(file);
        EXPECT_TRUE(FindStripes(clean, "clean.mdf").empty());
        for (const STPlace& place : places) {
            std::vector<uint8_t> image = clean;
            std::mt19937 rng(place.nStart);
            for (size_t at = size_t(place.nResidue) * page::kPageSize + place.nStart; at < image.size();
                 at += 16 * size_t(page::kPageSize))
                for (uint32_t i = 0; i < place.nLength; ++i) image[at + i] = static_cast<uint8_t>(rng());
            const std::vector<STStripe> stripes = FindStripes(image, "striped.mdf");
            ASSERT_EQ(stripes.size(), 1u);
            EXPECT_EQ(stripes[0].nPeriod, 16u);
            EXPECT_EQ(stripes[0].nResidue, place.nResidue);
            EXPECT_EQ(stripes[0].nStart, place.nStart);
            EXPECT_EQ(stripes[0].nEnd, place.nStart + place.nLength);
        }
    }
}
