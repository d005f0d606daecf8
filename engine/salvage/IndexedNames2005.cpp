#include "salvage/IndexedNames2005.h"

#include <memory>
#include <vector>

#include "api/EngineFlags.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "pages/HeaderCensus.h"
#include "pages/PageFormat.h"
#include "pages/PfsMap.h"
#include "records/IndexLeafName.h"
#include "platform/TextCodec.h"

namespace ferrox::sys2005 {

namespace {

constexpr uint16_t kNameIndex = 2;           // the allocation unit's top bits: index id 2
constexpr uint32_t kLevel = 3;               // header byte: 0 on leaf pages
// Leaf row of sysschobjs' index: status, nsclass (1 byte), nsid (4), id (4), [column count
// and null bitmap], the variable column count and end offsets, then the name in UTF-16. Of
// sysclsobjs' index (object 64): status, class (1), id (4), then the same.
struct STLeafLayout {
    uint32_t nObjectId;
    uint32_t nIdAt;
    uint32_t nSchemaAt;  // 0: none
    uint32_t nFixedEnd;
};
constexpr STLeafLayout kObjectNames{34, 6, 2, 10};
constexpr STLeafLayout kClassNames{64, 2, 0, 6};
constexpr uint32_t kClassAt = 1;
constexpr uint8_t kSchemaClass = 50;
const std::u16string kPlaceholderPrefix = u"RecTab##";
constexpr uint32_t kSysSchema = 4;

// One leaf row's id, schema and name; false for a row that does not read as one.
bool ReadRow(const uint8_t* page, uint32_t off, uint32_t end, const STLeafLayout& layout, uint32_t& id,
             STIndexedName& name) {
    if (off + layout.nFixedEnd > end || !ReadIndexLeafName(page, off, end, layout.nFixedEnd, name.strName))
        return false;
    id = LoadU32(page + off + layout.nIdAt);
    name.nSchemaId = layout.nSchemaAt ? LoadU32(page + off + layout.nSchemaAt) : page[off + kClassAt];
    return true;
}

void ReadPage(const uint8_t* page, const STLeafLayout& layout, std::map<uint32_t, STIndexedName>& out) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    if (slots == 0 || page::SlotEntryPos(slots - 1) < page::kHeaderSize) return;
    const uint32_t slotArray = page::SlotEntryPos(slots - 1);
    for (uint32_t s = 0; s < slots; ++s) {
        const uint32_t off = LoadU16(page + page::SlotEntryPos(s));
        if (!page::IsValidRecordOffset(off) || off + layout.nFixedEnd >= slotArray) continue;
        uint32_t id = 0;
        STIndexedName name;
        if (ReadRow(page, off, slotArray, layout, id, name)) out.emplace(id, std::move(name));
    }
}

bool IsNameIndexPage(uint16_t headerWord, uint32_t objectId, uint16_t indexHi, const STLeafLayout& layout) {
    return headerWord == page::kIndexPage && objectId == layout.nObjectId && indexHi == kNameIndex;
}

std::map<uint32_t, STIndexedName> ReadLeafRows(const std::u16string& filePath, const STLeafLayout& layout) {
    std::map<uint32_t, STIndexedName> out;
    CPageReader reader;
    if (!reader.Open(filePath)) return out;
    CPfsMap allocation(reader);
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(filePath);
    std::vector<uint8_t> page(page::kPageSize);
    ForEachPage(reader, [&](STPageId p) {
        if (IsStopRequested()) return false;
        const STPageHeaderFields f = CHeaderCensus::ReadFields(census.get(), reader, p);
        if (!IsNameIndexPage(f.nHeaderWord, f.nObjectId, f.nIndexId2005Hi, layout)) return true;
        if (!reader.ReadPage(p, page.data())) return true;
        if (!IsNameIndexPage(LoadU16(page.data() + page::kHeaderWord), LoadU32(page.data() + page::kObjectId),
                             LoadU16(page.data() + page::kIndexId2005Hi), layout))
            return true;
        // A page no map allocates may be stale: a name changed since.
        if (page[kLevel] == 0 && allocation.IsAllocated(p)) ReadPage(page.data(), layout, out);
        return true;
    });
    return out;
}

}  // namespace

std::map<uint32_t, STIndexedName> ReadIndexedNames(const std::u16string& filePath) {
    return ReadLeafRows(filePath, kObjectNames);
}

size_t NameLostSchemas(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return 0;
    bool missing = false;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o && !missing; o = o->m_pNext)
        missing = o->GetOwnerId() > static_cast<int32_t>(kSysSchema) &&
                  !container->m_schemaNames.count(o->GetOwnerId());
    if (!missing) return 0;
    size_t named = 0;
    for (auto& [id, row] : ReadLeafRows(container->m_strFilePath, kClassNames)) {
        // The class stands in the schema field: 50 is a schema's row.
        if (row.nSchemaId != kSchemaClass || container->m_schemaNames.count(static_cast<int32_t>(id))) continue;
        container->m_schemaNames[static_cast<int32_t>(id)] = row.strName;
        ++named;
    }
    return named;
}

size_t NameLostTables(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return 0;
    std::vector<CSqlTable*> placeholders;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(o);
        const std::u16string name = table ? table->GetName() : std::u16string();
        // A view's or a function's columns make placeholders too; only a table has storage.
        const bool stored = table && (table->GetRowsetId() != 0 || table->GetAllocUnitId() != 0 ||
                                      !table->GetFirstIAMPage().IsNull() || !table->GetPageList().IsEmpty());
        if (stored && name.rfind(kPlaceholderPrefix, 0) == 0 && name.size() > kPlaceholderPrefix.size() &&
            name[kPlaceholderPrefix.size()] != u'U')
            placeholders.push_back(table);
    }
    if (placeholders.empty()) return 0;
    const std::map<uint32_t, STIndexedName> names = ReadIndexedNames(container->m_strFilePath);
    size_t named = 0;
    for (CSqlTable* table : placeholders) {
        const auto found = names.find(table->GetId());
        if (found == names.end() || container->m_pObjectList->SearchNode(found->second.strName)) continue;
        table->AddFallback("its sysschobjs row is lost; its name and schema were read from that table's index on "
                           "names (it was listed there as object " + std::to_string(table->GetId()) + ")");
        table->SetName(found->second.strName);
        table->SetOwnerId(static_cast<int32_t>(found->second.nSchemaId));
        // Tables of the sys schema are the server's own (queues' message tables and the like).
        if (found->second.nSchemaId == kSysSchema) table->SetObjType(u"IT");
        ++named;
    }
    return named;
}

}  // namespace ferrox::sys2005
