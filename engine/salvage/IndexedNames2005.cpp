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
#include "pages/PageHeaderFields.h"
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
constexpr uint16_t kFirstUserAllocUnitHi = 256;  // header word at offset 6 of a user table's unit
constexpr uint32_t kFirstUserObjectId = 100;

// One leaf row's id, schema and name; false for a row that does not read as one.
bool ReadRow(const uint8_t* page, uint32_t off, uint32_t end, const STLeafLayout& layout, uint32_t& id,
             STIndexedName& name) {
    if (off + layout.nFixedEnd > end || !ReadIndexLeafName(page, off, end, layout.nFixedEnd, name.strName))
        return false;
    id = LoadU32(page + off + layout.nIdAt);
    name.nSchemaId = layout.nSchemaAt ? LoadU32(page + off + layout.nSchemaAt) : page[off + kClassAt];
    return true;
}

// The rows of one leaf page; with bAll, nothing unless every row reads as one (a page known
// only by its shape).
bool ReadPage(const uint8_t* page, const STLeafLayout& layout, std::map<uint32_t, STIndexedName>& out,
              bool bAll = false) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    if (slots == 0 || page::SlotEntryPos(slots - 1) < page::kHeaderSize) return false;
    const uint32_t slotArray = page::SlotEntryPos(slots - 1);
    std::map<uint32_t, STIndexedName> rows;
    for (uint32_t s = 0; s < slots; ++s) {
        const uint32_t off = LoadU16(page + page::SlotEntryPos(s));
        uint32_t id = 0;
        STIndexedName name;
        const bool read = page::IsValidRecordOffset(off) && off + layout.nFixedEnd < slotArray &&
                          ReadRow(page, off, slotArray, layout, id, name) && (!bAll || page[off + kClassAt] == 0);
        if (read)
            rows.emplace(id, std::move(name));
        else if (bAll)
            return false;
    }
    out.merge(rows);
    return true;
}

bool IsNameIndexPage(uint16_t headerWord, uint32_t objectId, uint16_t indexHi, const STLeafLayout& layout) {
    return headerWord == page::kIndexPage && objectId == layout.nObjectId && indexHi == kNameIndex;
}

// A file a 2005 server made from its model keeps the indexes of sysschobjs in allocation units
// numbered as a user table's (the header's words then say nothing of sysschobjs): a unit whose
// every leaf page reads as that index's rows, one of them naming a base table of the sys
// schema, is that index.
bool NamesSystemTable(const std::map<uint32_t, STIndexedName>& rows) {
    for (const auto& [id, row] : rows)
        if (row.nSchemaId == kSysSchema && id < kFirstUserObjectId && row.strName.rfind(u"sys", 0) == 0) return true;
    return false;
}

std::map<uint32_t, STIndexedName> ReadLeafRows(const std::u16string& filePath, const STLeafLayout& layout,
                                               bool bByShape = false) {
    std::map<uint32_t, STIndexedName> out;
    CPageReader reader;
    if (!reader.Open(filePath)) return out;
    CPfsMap allocation(reader);
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(filePath);
    std::vector<uint8_t> page(page::kPageSize);
    // By unit (the header's two words): the rows of its pages, and whether one did not read whole.
    struct STShapedUnit {
        std::map<uint32_t, STIndexedName> rows;
        bool bBroken = false;
    };
    std::map<uint64_t, STShapedUnit> byShape;
    ForEachPage(reader, [&](STPageId p) {
        if (IsStopRequested()) return false;
        const STPageHeaderFields f = CHeaderCensus::ReadFields(census.get(), reader, p);
        const bool named = IsNameIndexPage(f.nHeaderWord, f.nObjectId, f.nIndexId2005Hi, layout);
        const uint64_t key = (uint64_t(f.nIndexId2005Hi) << 32) | f.nObjectId;
        // One leaf page that does not read as the index rules its unit out: the unit's other
        // pages (a user index's, mostly) are not read.
        const bool shaped = bByShape && f.nHeaderWord == page::kIndexPage &&
                            f.nIndexId2005Hi >= kFirstUserAllocUnitHi && !byShape[key].bBroken;
        if ((!named && !shaped) || !reader.ReadPage(p, page.data())) return true;
        const STPageHeaderFields read = PageHeaderFieldsOf(page.data(), page.size());
        // A page no map allocates may be stale: a name changed since.
        if (page[kLevel] != 0 || !allocation.IsAllocated(p)) return true;
        if (named && IsNameIndexPage(read.nHeaderWord, read.nObjectId, read.nIndexId2005Hi, layout)) {
            ReadPage(page.data(), layout, out);
        } else if (shaped && read.nHeaderWord == page::kIndexPage && read.nObjectId == f.nObjectId &&
                   read.nIndexId2005Hi == f.nIndexId2005Hi) {
            STShapedUnit& unit = byShape[key];
            if (!ReadPage(page.data(), layout, unit.rows, true)) unit.bBroken = true;
        }
        return true;
    });
    for (auto& [unit, rows] : byShape)
        if (!rows.bBroken && NamesSystemTable(rows.rows)) out.merge(rows.rows);
    return out;
}

}  // namespace

std::map<uint32_t, STIndexedName> ReadIndexedNames(const std::u16string& filePath) {
    return ReadLeafRows(filePath, kObjectNames, true);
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
