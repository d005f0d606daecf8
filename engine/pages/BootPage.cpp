#include "pages/BootPage.h"

#include <cstdio>
#include <vector>

#include "pages/ByteOrder.h"
#include "pages/TornBits.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"

namespace ferrox {

namespace {

std::string Hex16(uint16_t value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", value);
    return buf;
}

}  // namespace

STBootPage ReadBootPage(const CPageReader& reader) {
    STBootPage info;
    const STPageId boot = STPageId::Primary(page::kBootPageNumber);
    if (!reader.PageInside(boot)) {
        info.strProblem = "the file is too short to hold the boot page (page 9)";
        return info;
    }
    std::vector<uint8_t> bytes(page::kPageSize);
    if (reader.ReadAt(boot.nFile, boot.GetOffset(), bytes.data(), page::kPageSize) != page::kPageSize) {
        info.strProblem = "the boot page (page 9) cannot be read";
        return info;
    }
    // Slot 0's offset sits in the page's last two bytes, which torn bits may have replaced.
    if (HasTornBits(bytes.data())) RepairTornBits(bytes.data());
    const uint16_t word = LoadU16(bytes.data() + page::kHeaderWord);
    if (word != page::kBootPage) {
        info.strProblem = "page 9 is not a boot page (header word " + Hex16(word) + ")";
        return info;
    }
    const uint16_t record = LoadU16(bytes.data() + page::SlotEntryPos(0));
    const size_t end = static_cast<size_t>(record) + page::kBootDbiCreateVersion + 2;
    if (!page::IsValidRecordOffset(record) || end > page::kPageSize) {
        info.strProblem =
            "the boot page's first record lies outside the page (offset " + std::to_string(record) + ")";
        return info;
    }
    info.nDbiVersion = LoadU16(bytes.data() + record + page::kBootDbiVersion);
    info.nCreateVersion = LoadU16(bytes.data() + record + page::kBootDbiCreateVersion);
    if (static_cast<size_t>(record) + page::kBootDbiCollation + 4 <= page::kPageSize)
        info.nCollationId = static_cast<int32_t>(LoadU32(bytes.data() + record + page::kBootDbiCollation));
    info.bReadable = true;
    return info;
}

STBootPage ReadBootPage(const std::u16string& path) {
    CPageReader reader;
    if (!reader.Open(path)) {
        STBootPage info;
        info.strProblem = "the file cannot be opened";
        return info;
    }
    return ReadBootPage(reader);
}

}  // namespace ferrox
