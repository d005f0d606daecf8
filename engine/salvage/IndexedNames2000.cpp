#include "salvage/IndexedNames2000.h"

#include <set>
#include <vector>

#include "api/EngineFlags.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "pages/PageFormat.h"
#include "pages/HeaderCensus.h"
#include "pages/PfsMap.h"
#include "records/IndexLeafName.h"

namespace ferrox::sys2000 {

namespace {

constexpr uint32_t kSysObjects = 1;
constexpr uint16_t kNameIndex = 2;
constexpr uint32_t kLevel = 3;       // header byte: 0 on leaf pages
// Leaf row: status, uid (2), id (4) — the clustered key —, [column count and null bitmap], the
// variable column count and end offsets, then the name in UTF-16.
constexpr uint32_t kUidAt = 1;
constexpr uint32_t kIdAt = 3;
constexpr uint32_t kFixedEnd = 7;
const std::u16string kPlaceholderPrefix = u"RecTab##";
constexpr uint32_t kFirstUserObjectId = 100;

bool ReadRow(const uint8_t* page, uint32_t off, uint32_t end, uint32_t& id, STIndexedName2000& name) {
    if (off + kFixedEnd > end || !ReadIndexLeafName(page, off, end, kFixedEnd, name.strName)) return false;
    id = LoadU32(page + off + kIdAt);
    name.nOwnerId = static_cast<int16_t>(LoadU16(page + off + kUidAt));
    return true;
}

void ReadPage(const uint8_t* page, std::map<uint32_t, STIndexedName2000>& out, std::set<uint32_t>& doubtful) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    if (slots == 0 || page::SlotEntryPos(slots - 1) < page::kHeaderSize) return;
    const uint32_t slotArray = page::SlotEntryPos(slots - 1);
    for (uint32_t s = 0; s < slots; ++s) {
        const uint32_t off = LoadU16(page + page::SlotEntryPos(s));
        if (!page::IsValidRecordOffset(off) || off + kFixedEnd >= slotArray) continue;
        uint32_t id = 0;
        STIndexedName2000 name;
        if (!ReadRow(page, off, slotArray, id, name)) continue;
        const auto [at, added] = out.emplace(id, name);
        if (!added && (at->second.strName != name.strName || at->second.nOwnerId != name.nOwnerId))
            doubtful.insert(id);
    }
}

}  // namespace

std::map<uint32_t, STIndexedName2000> ReadIndexedNames2000(const std::u16string& filePath) {
    std::map<uint32_t, STIndexedName2000> out;
    CPageReader reader;
    if (!reader.Open(filePath)) return out;
    CPfsMap allocation(reader);
    std::set<uint32_t> doubtful;
    std::vector<uint8_t> page(page::kPageSize);
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(filePath);
    const bool whole = ForEachPage(reader, [&](STPageId p) {
        if (IsStopRequested()) return false;
        const STPageHeaderFields f = CHeaderCensus::ReadFields(census.get(), reader, p);
        // Offset 6 is the 2000 index id.
        if (f.nHeaderWord != page::kIndexPage || f.nObjectId != kSysObjects || f.nIndexId2005Hi != kNameIndex) return true;
        if (!reader.ReadPage(p, page.data())) return true;
        if (LoadU32(page.data() + page::kObjectId) != kSysObjects ||
            LoadU16(page.data() + page::kIndexId2000) != kNameIndex || page[kLevel] != 0)
            return true;
        // A page no map allocates may be stale: a name changed since.
        if (allocation.IsAllocated(p)) ReadPage(page.data(), out, doubtful);
        return true;
    });
    if (!whole) return {};
    for (uint32_t id : doubtful) out.erase(id);
    return out;
}

size_t NameLostTables2000(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return 0;
    std::vector<CSqlTable*> placeholders;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(o);
        if (!table || table->GetId() < kFirstUserObjectId) continue;
        // A view's columns make placeholders too; only a table has pages.
        const bool stored = !table->GetFirstIAMPage().IsNull() || !table->GetPageList().IsEmpty();
        if (stored && table->GetName().rfind(kPlaceholderPrefix, 0) == 0) placeholders.push_back(table);
    }
    if (placeholders.empty()) return 0;
    const std::map<uint32_t, STIndexedName2000> names = ReadIndexedNames2000(container->m_strFilePath);
    size_t named = 0;
    for (CSqlTable* table : placeholders) {
        const auto found = names.find(table->GetId());
        if (found == names.end() || container->m_pObjectList->SearchNode(found->second.strName)) continue;
        table->AddFallback("its sysobjects row is lost; its name and owner were read from that table's index on "
                           "names (it was listed there as object " + std::to_string(table->GetId()) + ")");
        table->SetName(found->second.strName);
        table->SetOwnerId(found->second.nOwnerId);
        ++named;
    }
    return named;
}

}  // namespace ferrox::sys2000
