#include "pages/BootRecord.h"

#include <vector>

#include "pages/ByteOrder.h"
#include "pages/File64.h"
#include "pages/PageFormat.h"

namespace ferrox {

int32_t ReadDatabaseCollation(const std::u16string& filePath) {
    CFile64 file;
    if (!file.Open(filePath) || !file.PageInside(page::kBootPageNumber)) return 0;
    std::vector<uint8_t> bytes(page::kPageSize);
    // ReadPage restores torn bits: the record's offset sits in the page's last two bytes.
    if (!file.ReadPage(page::kBootPageNumber, bytes.data())) return 0;
    if (LoadU16(bytes.data() + page::kHeaderWord) != page::kBootPage) return 0;
    const uint16_t record = LoadU16(bytes.data() + page::SlotEntryPos(0));
    if (!page::IsValidRecordOffset(record) || record + page::kBootDbiCollation + 4 > page::kPageSize) return 0;
    return static_cast<int32_t>(LoadU32(bytes.data() + record + page::kBootDbiCollation));
}

}  // namespace ferrox
