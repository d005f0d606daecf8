#include "catalog2005/SqlTableParser2005.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "api/EngineFlags.h"
#include "api/Interface2K.h"
#include "api/PregressStatus.h"
#include "salvage/InferredColumns.h"
#include "catalog2000/PageChain.h"
#include "salvage/CheckedLayout.h"
#include "salvage/ClaimedUnits2005.h"
#include "salvage/DerivedLayout.h"
#include "salvage/IndexedNames2005.h"
#include "salvage/ModuleSchemaNames.h"
#include "salvage/OrphanUnits2005.h"
#include "catalog2005/SystemLayouts2005.h"
#include "pages/BootPage.h"
#include "pages/PageReader.h"
#include "pages/HeaderCensus.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "workarea/FileManager.h"

using namespace ferrox;
using namespace ferrox::sys2005;

namespace {

constexpr uint32_t kProgressSteps = 13;
// sysobjvalues is read right after the first seven steps; positions 8 to 11 are passed with the
// schema steps, then 12 and 13 after the last fallbacks.
constexpr int32_t kLastIdlePosition = 11;
constexpr int32_t kObjValuesDonePosition = 12;
constexpr uint16_t kFirstUserAllocUnitHi = 256;
constexpr uint16_t kFirst2005Version = 600;  // dbi_version: below it, a 2000 server's

// In a 2005 file the header id at offset 24 is only the middle of an allocation-unit id; the
// top bits at offset 6 are 0 or 1 for system base tables and 256 or more for user tables,
// whose small ids at offset 24 collide with the system ids.
bool HasUserTable(CSqlDataContainer* container) {
    for (CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (o->GetObjType() == u"U ") return true;
    return false;
}

bool IsSystemAllocUnit(const CPageReader& reader, STPageId page) {
    return reader.ReadU16(page, page::kIndexId2005Hi) < kFirstUserAllocUnitHi;
}

}  // namespace

bool CSqlTableParser2005::ParseCatalog(CSqlDataContainer* container) {
    if (!container) return false;
    m_orphanRowsets.clear();
    m_rebuiltColumns.clear();
    m_partlyRebuilt.clear();
    m_moduleTables.clear();
    m_laidOut.clear();
    m_knownRowsets.clear();
    m_partitionRowsets.clear();
    m_knownUnits.clear();
    m_indexColumns.clear();
    m_tableTypeObjects.clear();
    m_orphanRowsetColumns.clear();
    m_listedRowsets.clear();
    SendProgressRange(container, kProgressSteps);
    SendProgressPos(container, 0);

    // Readers in dependency order: rowset ids join the later tables to the objects of
    // sysschobjs, and sysobjvalues is found through the allocation unit of object 60. Plain
    // functions rather than member pointers: g++'s bounds sanitizer misreads a call through
    // a table of pointers to virtual members as an index out of bounds.
    using StepFn = bool (*)(CSqlTableParser2005&, CSqlDataContainer*);
    struct STStep {
        StepFn pLoad;
        bool bRequired;
    };
    static constexpr STStep kSteps[] = {
        {[](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysSchObjs(c); }, false},
        {[](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysRowsets(c); }, false},
        {[](CSqlTableParser2005& p, CSqlDataContainer* c) {
             const bool read = p.LoadSysColPars(c);
             p.AdoptOrphanRowsets(c);
             return read;
         },
         true},
        {[](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysRowsetColumns(c); }, false},
        {[](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysHobtColumns(c); }, false},
        {[](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysAllocUnits(c); }, false},
        {[](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysIsCols(c); }, false},
        {[](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysIdxStats(c); }, false},
    };
    int32_t position = 0;
    bool wrecked = false;  // a table the catalog cannot do without is unreadable
    for (const STStep& step : kSteps) {
        if (position > 0) SendProgressPos(container, position);
        if (IsStopRequested()) return false;
        if (!step.pLoad(*this, container) && step.bRequired) wrecked = true;
        ++position;
    }
    // Rows of one table spread over several pages of syscolpars come back in page order, which
    // a lost page or one found by its header breaks: a table's columns are listed by column id.
    for (CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (auto* table = dynamic_cast<CSqlTable*>(o)) table->SortColumnsById();
    // Before any layout or unit is matched: the module texts tell views and functions among
    // the objects whose sysschobjs rows are lost.
    LoadSysObjValues(container);
    DropModulePlaceholders(container);
    DeriveLostLayouts(container);
    const size_t homeless = AdoptOrphanAllocUnits(container);
    // After the storage is matched: a table that lost its sysrowsets row too has a unit now.
    NameLostTables(container);
    // Without the column catalog no table is named with its columns, and tables left without
    // storage may own units no layout ties to them: what the pages hold still comes back, in
    // placeholder tables. A wrecked catalog with nothing of the kind, and no table sysschobjs
    // still names, has failed.
    // Units no table and no named object claims hold rows the catalog lost with their
    // object's rows: they come back in placeholder tables whatever else survived.
    (void)homeless;
    if (AdoptUnnamedAllocUnits(container, m_knownUnits) == 0 && wrecked && !HasUserTable(container)) return false;
    ConfirmRebuiltColumns(container);
    static constexpr StepFn kSchemaSteps[] = {
        [](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysSingleObjRefs(c); },
        [](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysScalarTypes(c); },
        [](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysXProps(c); },
        [](CSqlTableParser2005& p, CSqlDataContainer* c) { return p.LoadSysClsObjs(c); },
    };
    for (size_t extra = 0; position <= kLastIdlePosition; ++position, ++extra) {
        SendProgressPos(container, position);
        if (IsStopRequested()) return false;
        if (extra < std::size(kSchemaSteps)) kSchemaSteps[extra](*this, container);
    }
    m_indexColumns.clear();
    CheckLaidOutLayouts(container);
    // After the module texts: a column's default tells a guess of its table's columns its kind.
    InferLostColumns(container, HasTypes2008());
    ClaimUnitsByColumnFacts(container, HasTypes2008());
    ferrox::sys2008::GiveOrphanRowsetColumns(container, m_orphanRowsetColumns);
    m_orphanRowsetColumns.clear();
    m_listedRowsets.clear();
    NoteTablesWithoutStorage(container);
    NameLostSchemas(container);
    NameSchemasFromModuleTexts(container, false);
    container->ResolveSchemaNames(false);
    SendProgressPos(container, kObjValuesDonePosition);
    if (IsStopRequested()) return false;
    SendProgressPos(container, static_cast<int32_t>(kProgressSteps));
    return true;
}

void CSqlTableParser2005::DeriveLostLayouts(CSqlDataContainer* container) {
    // A file a 2000 server created keeps its tables' columns in column id order, clustered keys
    // included, after it was upgraded too.
    const STBootPage boot = ReadBootPage(container->m_strFilePath);
    m_bLaidOutKeysFirst = !boot.bReadable || boot.nCreateVersion >= kFirst2005Version;
    for (CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext) {
        if (IsStopRequested()) return;
        auto* table = dynamic_cast<CSqlTable*>(o);
        if (table && table->GetObjType() == u"U " && NeedsDerivedLayout(*table)) {
            DeriveLayout(table, m_bLaidOutKeysFirst);
            m_laidOut.insert(table->GetId());
            table->AddFallback(m_bLaidOutKeysFirst
                                   ? "the places of its columns in its records are lost; they were laid out as a server "
                                     "lays out a new table (a column dropped or altered since makes the ones after it "
                                     "wrong)"
                                   : "the places of its columns in its records are lost; they were laid out in column "
                                     "id order, as a file a 2000 server created keeps them (a column dropped or altered "
                                     "since makes the ones after it wrong)");
        }
    }
}

void CSqlTableParser2005::CheckLaidOutLayouts(CSqlDataContainer* container) {
    for (uint32_t id : m_laidOut) {
        if (IsStopRequested()) return;
        auto* table = dynamic_cast<CSqlTable*>(container->FindObject(id));
        // A table left without storage has no records to hold its layout against.
        if (!table || (table->GetFirstIAMPage().IsNull() && table->GetPageList().IsEmpty())) continue;
        CheckLaidOutLayout(*container, table, HasTypes2008(), m_bLaidOutKeysFirst);
    }
    m_laidOut.clear();
}

void CSqlTableParser2005::DropModulePlaceholders(CSqlDataContainer* container) {
    if (m_moduleTables.empty()) return;
    std::string ids;
    for (uint32_t id : m_moduleTables) {
        CSqlObject* table = container->FindObject(id);
        if (!table) continue;
        Unlink(container->m_pObjectList, table);
        delete table;
        CPregressStatus::SetTableCount(std::max(0, CPregressStatus::GetTableCount() - 1));
        ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    }
    m_moduleTables.clear();
    if (ids.empty()) return;
    container->AddCatalogFallback("sysschobjs", "the rows of objects " + ids + " are lost; their module texts or "
                                                "identity columns without a seed show views or functions, which are "
                                                "not recovered as tables");
}

void CSqlTableParser2005::ConfirmRebuiltColumns(CSqlDataContainer* container) {
    for (uint32_t id : m_rebuiltColumns) {
        if (IsStopRequested()) return;
        auto* table = dynamic_cast<CSqlTable*>(container->FindObject(id));
        if (!table || !table->m_pColumnList || !table->m_pColumnList->m_pHead) continue;
        // Without a record to check, only a table the catalog counts empty keeps them.
        size_t rows = 0;
        const bool fits = EveryRecordFits(container->m_strFilePath, *table, &rows);
        if (!fits || (rows == 0 && table->GetCatalogRecords() != 0)) {
            table->m_pColumnList->Clear();
            continue;
        }
        // A primary key's columns are NOT NULL, or the server refuses the key.
        for (const STSqlIndex& index : table->GetIndexList()) {
            if (!index.IsPrimaryKey()) continue;
            for (const STSqlIndexKey& key : index.keys)
                if (CSqlColumn* column = table->FindColumn(key.nColId)) column->SetTypeState(1);
        }
        std::string names;
        bool collations = false;  // a 2005 file's syshobtcolumns keeps them; sysrscols does not
        for (const CSqlColumn* c = table->m_pColumnList->m_pHead; c; c = c->m_pNext) {
            if (c->GetColName() != u"Column" + Utf8ToUtf16(std::to_string(c->GetColId()))) continue;
            names += (names.empty() ? "" : ", ") + Utf16ToUtf8(c->GetColName());
            collations = collations || c->GetCollationId() != 0;
        }
        const bool partly = m_partlyRebuilt.count(id) != 0;
        table->AddFallback(std::string(partly ? "the definitions of some of its columns are lost; those columns"
                                              : "its column definitions are lost; its columns") +
                           " were rebuilt with their types from its rowset's column rows, named by their column "
                           "ids (" + names + "), nullable but for its primary key" +
                           (collations ? std::string() : std::string(" and in the database's default collation")));
    }
    m_rebuiltColumns.clear();
    m_partlyRebuilt.clear();
}

// This reader and the eleven after it differ only in their four arguments. Layout and builder must
// belong to the same table, because a builder picks row entries by their position in that layout.
bool CSqlTableParser2005::LoadSysSchObjs(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysschobjs", kSysSchObjsId, DescribeSysSchObjs, &CSqlTableParser2005::BuildSchObjs);
}
bool CSqlTableParser2005::LoadSysRowsets(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysrowsets", kSysRowsetsId, DescribeSysRowsets, &CSqlTableParser2005::BuildRowsets);
}
bool CSqlTableParser2005::LoadSysColPars(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"syscolpars", kSysColParsId, DescribeSysColPars, &CSqlTableParser2005::BuildColPars);
}
bool CSqlTableParser2005::LoadSysRowsetColumns(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysrowsetcolumns", kSysRowsetColumnsId, DescribeSysRowsetColumns,
                           &CSqlTableParser2005::BuildRowsetColumns);
}
bool CSqlTableParser2005::LoadSysHobtColumns(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"syshobtcolumns", kSysHobtColumnsId, DescribeSysHobtColumns,
                           &CSqlTableParser2005::BuildHobtColumns);
}
bool CSqlTableParser2005::LoadSysAllocUnits(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysallocunits", kSysAllocUnitsId, DescribeSysAllocUnits,
                           &CSqlTableParser2005::BuildAllocUnits);
}
bool CSqlTableParser2005::LoadSysIsCols(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysiscols", kSysIsColsId, DescribeSysIsCols, &CSqlTableParser2005::BuildIsCols);
}
bool CSqlTableParser2005::LoadSysIdxStats(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysidxstats", kSysIdxStatsId, DescribeSysIdxStats, &CSqlTableParser2005::BuildIdxStats);
}

bool CSqlTableParser2005::LoadSysSingleObjRefs(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"syssingleobjrefs", kSysSingleObjRefsId, DescribeSysSingleObjRefs,
                           &CSqlTableParser2005::BuildSingleObjRefs);
}
bool CSqlTableParser2005::LoadSysScalarTypes(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysscalartypes", kSysScalarTypesId, DescribeSysScalarTypes,
                           &CSqlTableParser2005::BuildScalarTypes);
}
bool CSqlTableParser2005::LoadSysXProps(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysxprops", kSysXPropsId, DescribeSysXProps, &CSqlTableParser2005::BuildXProps);
}

bool CSqlTableParser2005::LoadSysClsObjs(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysclsobjs", kSysClsObjsId, DescribeSysClsObjs, &CSqlTableParser2005::BuildClsObjs);
}

bool CSqlTableParser2005::LoadSystemTable(CSqlDataContainer* container, const char16_t* name, uint32_t objectId,
                                          bool (*describe)(CSqlTable*), BuilderFn builder) {
    if (!container) return false;
    auto table = std::make_unique<CSqlTable>();
    table->SetName(name);
    table->SetId(objectId);
    table->SetObjType(u"S");
    table->SetParentObj(0);
    describe(table.get());
    table->GetPageList().SetSize(1);
    const STPageId first =
        LocateFirstPage(page::kDataPage, objectId, container->m_strFilePath, EPageOwner::kSystemAllocUnit);
    table->GetPageList().SetAt(0, first);
    STPageId brokenLink;
    CollectPageChain(table.get(), container->m_strFilePath, EPageOwner::kSystemAllocUnit, &brokenLink);
    return DecodeAndBuild(container, table.get(), builder, first.IsNull(), brokenLink);
}

bool CSqlTableParser2005::DecodeAndBuild(CSqlDataContainer* container, CSqlTable* table, BuilderFn builder,
                                         bool firstPageLost, STPageId brokenLink) {
    table->m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    CDataPageParser().ParseDataPages(table, container->m_strFilePath);
    NoteBrokenLink(table, container->m_strFilePath, brokenLink);
    std::vector<std::string> fallbacks;
    if (firstPageLost && table->GetPagesDecoded() != 0)
        fallbacks.push_back("its first page was not found; its pages were taken from its allocation map and page "
                            "headers");
    container->NoteCatalogTable(*table, std::move(fallbacks));
    return (this->*builder)(container, table);
}

bool CSqlTableParser2005::LoadSysObjValues(CSqlDataContainer* container) {
    if (!container) return true;
    auto table = std::make_unique<CSqlTable>();
    table->SetName(u"sysobjvalues");
    table->SetId(kSysObjValuesId);
    table->SetObjType(u"S");
    table->SetParentObj(0);
    DescribeSysObjValues(table.get());
    table->GetPageList().SetSize(1);

    // The catalog's own row for sysobjvalues gives its first page, which saves a scan of the
    // whole file when that page is still a data page of a system table.
    STPageId candidate;
    auto* catalogEntry = dynamic_cast<CSqlTable*>(container->FindObject(kSysObjValuesId));
    if (catalogEntry && !catalogEntry->GetPageList().IsEmpty()) candidate = catalogEntry->GetPageList().GetAt(0);

    if (!candidate.IsNull() && CheckPageType(page::kDataPage, candidate, container->m_strFilePath, true)) {
        table->GetPageList().SetAt(0, candidate);
        CollectPageChain(table.get(), container->m_strFilePath, EPageOwner::kSystemAllocUnit);
    } else {
        CollectObjectPages(table.get(), kSysObjValuesId, container->m_strFilePath);
    }
    DecodeAndBuild(container, table.get(), &CSqlTableParser2005::BuildObjValues);
    return true;
}

bool CSqlTableParser2005::CheckPageType(uint16_t headerWord, STPageId pageNumber, const std::u16string& filePath,
                                        bool systemOwned) {
    CPageReader reader;
    if (!reader.Open(filePath)) return false;
    if (reader.ReadHeaderWord(pageNumber) != headerWord) return false;
    return !systemOwned || IsSystemAllocUnit(reader, pageNumber);
}

bool CSqlTableParser2005::CollectObjectPages(CSqlTable* table, uint32_t objectId, const std::u16string& filePath) {
    if (!table || IsStopRequested()) return false;
    CPageReader reader;
    if (!reader.Open(filePath)) return false;
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(filePath);
    for (uint16_t file : reader.GetFileIds()) {
        const uint32_t pages = reader.GetPageCount(file);
        for (uint32_t p = 0; p < pages; ++p) {
            if (IsStopRequested()) return false;
            const STPageId id(file, p);
            const STPageHeaderFields fields = CHeaderCensus::ReadFields(census.get(), reader, id);
            if (fields.nHeaderWord != page::kDataPage || fields.nObjectId != objectId || fields.nSlotCount == 0) continue;
            if (fields.nIndexId2005Hi >= kFirstUserAllocUnitHi) continue;
            table->GetPageList().Add(id);
        }
    }
    return true;
}
