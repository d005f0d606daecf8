// Header probes served from a window of pages give exactly what direct reads give, also on a
// file that ends inside a page and for probes that jump back and forth.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "HardeningSupport.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"

namespace {

uint32_t DirectU32(int fd, uint64_t offset, size_t width) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (::pread(fd, bytes, width, static_cast<off_t>(offset)) != static_cast<ssize_t>(width)) return 0;
    return width == 2 ? ferrox::LoadU16(bytes) : ferrox::LoadU32(bytes);
}

}  // namespace

TEST(PageProbe, WindowedProbesReadAsDirectReads) {
    CScratchFile file("probe.bin");
    constexpr uint64_t kPages = 100;
    // The file ends 3 bytes into a header field of its last page.
    const uint64_t size = (kPages - 1) * ferrox::page::kPageSize + ferrox::page::kObjectId + 3;
    std::vector<uint8_t> bytes(size);
    std::mt19937 rng(7);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    std::ofstream(file.Path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(size));
    const int fd = ::open(file.Path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ferrox::CPageReader probe;
    ASSERT_TRUE(probe.Open(file.Path16()));

    // A scan in file order, as the catalog readers make it, then probes in random order.
    std::vector<uint64_t> offsets;
    for (uint64_t p = 0; p < kPages + 1; ++p)
        for (uint32_t field : {ferrox::page::kHeaderWord, ferrox::page::kPrevPage, ferrox::page::kSlotCount,
                               ferrox::page::kObjectId, ferrox::page::kIndexId2000})
            offsets.push_back(p * ferrox::page::kPageSize + field);
    for (int i = 0; i < 500; ++i) offsets.push_back(rng() % (size + 16));
    for (uint64_t offset : offsets) {
        SCOPED_TRACE(offset);
        const ferrox::STPageId page = ferrox::STPageId::Primary(uint32_t(offset / ferrox::page::kPageSize));
        const uint32_t field = uint32_t(offset % ferrox::page::kPageSize);
        EXPECT_EQ(probe.ReadU16(page, field), DirectU32(fd, offset, 2));
        EXPECT_EQ(probe.ReadU32(page, field), DirectU32(fd, offset, 4));
    }
    ::close(fd);
}
