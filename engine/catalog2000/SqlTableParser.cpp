#include "catalog2000/SqlTableParser.h"

#include <memory>
#include <span>

#include "api/EngineFlags.h"
#include "api/Interface2K.h"
#include "salvage/InferredColumns.h"
#include "salvage/IndexedNames2000.h"
#include "salvage/ModuleSchemaNames.h"
#include "catalog2000/SystemTableLayout2000.h"
#include "salvage/UnnamedObjects2000.h"
#include "pages/PageFormat.h"
#include "records/DataPageParser.h"
#include "workarea/FileManager.h"

using namespace ferrox;

namespace {

constexpr int32_t kLastCatalogStep = 8;
const char16_t* const kSystemTableType = u"S";

bool AppendLayout(CSqlTable* table, std::span<const sys2000::STSystemColumn> layout) {
    if (!table || IsStopRequested()) return false;
    int16_t position = 0;
    for (const sys2000::STSystemColumn& layoutColumn : layout) {
        ++position;
        auto* column = new CSqlColumn;
        column->SetColName(layoutColumn.pszName);
        column->SetColObjId(table->GetId());
        column->SetDataType(layoutColumn.nDataType);
        column->SetUserDataType(layoutColumn.nUserDataType);
        column->SetLength(layoutColumn.nLength);
        column->SetColId(static_cast<uint32_t>(position));
        column->SetColOrder(position);
        column->SetXOffset(layoutColumn.nXOffset);
        AddTail(table->m_pColumnList, column);
    }
    return true;
}

}  // namespace

namespace {

// A table the catalog still names with a place for its rows, whose columns can be inferred.
bool HasUserTableWithPages(const CSqlDataContainer* container) {
    for (const CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o;
         o = o->m_pNext)
        if (const auto* t = dynamic_cast<const CSqlTable*>(o);
            t && t->GetObjType() == u"U " && (!t->GetFirstIAMPage().IsNull() || !t->GetPageList().IsEmpty()))
            return true;
    return false;
}

}  // namespace

bool CSqlTableParser::ParseCatalog(CSqlDataContainer* container) {
    if (!container) return false;
    m_locatedTables.clear();
    SendProgressRange(container, kLastCatalogStep);
    SendProgressPos(container, 0);

    if (IsStopRequested()) return false;
    LoadSysObjects(container);  // a lost sysobjects still leaves every table under a placeholder

    SendProgressPos(container, 1);
    if (IsStopRequested()) return false;
    // Without syscolumns no table is described; the rest of the catalog is still read, and the
    // rows come back under placeholders below.
    const bool columnsRead = LoadSysColumns(container);
    // Rows of one table come in page order, which a page found by its header, or one whose
    // slots were lost (its records found by their shape), breaks: columns are listed by id.
    for (CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (auto* table = dynamic_cast<CSqlTable*>(o)) table->SortColumnsById();

    SendProgressPos(container, 2);
    if (IsStopRequested()) return false;
    if (!LoadSysIndexes(container)) {
        // No sysindexes row could be read (its pages are lost or unreadable). The IAM chains
        // of the file still say where every table's rows lie, so the recovery goes on with them.
        if (IsStopRequested()) return false;
        AssignFirstIAMPages(container);
    }

    SendProgressPos(container, 3);
    if (IsStopRequested()) return false;
    LoadSysReferences(container);
    SendProgressPos(container, 4);
    if (IsStopRequested()) return false;
    LoadSysTypes(container);
    SendProgressPos(container, 5);
    if (IsStopRequested()) return false;
    LoadSysUsers(container);
    SendProgressPos(container, 6);
    if (IsStopRequested()) return false;
    LoadSysComments(container);
    LoadSysFileGroups(container);
    // Data pages of objects the catalog no longer names come back whatever else survived: a
    // syscolumns that was read may still have lost those objects' rows with sysobjects.
    const bool adopted = AdoptUnnamedObjects2000(container) != 0;
    const bool anyTable = columnsRead || adopted;
    // Before owners are resolved: a table named from the index takes its owner from there too.
    sys2000::NameLostTables2000(container);
    NameSchemasFromModuleTexts(container, true);
    container->ResolveSchemaNames(true);
    if (!anyTable && !HasUserTableWithPages(container)) return false;
    InferLostColumns(container);

    SendProgressPos(container, 7);
    if (IsStopRequested()) return false;
    SendProgressPos(container, kLastCatalogStep);
    return true;
}

bool CSqlTableParser::LoadSysObjects(CSqlDataContainer* container) {
    return LoadSystemTable(container, u"sysobjects", sys2000::kSysObjectsId, &CSqlTableParser::DescribeSysObjects,
                           &CSqlTableParser::BuildObjects);
}

bool CSqlTableParser::LoadSysColumns(CSqlDataContainer* container) {
    return LoadSystemTable(container, u"syscolumns", sys2000::kSysColumnsId, &CSqlTableParser::DescribeSysColumns,
                           &CSqlTableParser::BuildColumns);
}

bool CSqlTableParser::LoadSysIndexes(CSqlDataContainer* container) {
    return LoadSystemTable(container, u"sysindexes", sys2000::kSysIndexesId, &CSqlTableParser::DescribeSysIndexes,
                           &CSqlTableParser::BuildIndexes);
}

bool CSqlTableParser::LoadSysComments(CSqlDataContainer* container) {
    if (IsStopRequested()) return false;
    LoadSystemTable(container, u"syscomments", sys2000::kSysCommentsId, &CSqlTableParser::DescribeSysComments,
                    &CSqlTableParser::BuildModuleTexts);
    return true;
}

bool CSqlTableParser::LoadSysReferences(CSqlDataContainer* container) {
    if (IsStopRequested()) return false;
    LoadSystemTable(container, u"sysreferences", sys2000::kSysReferencesId, &CSqlTableParser::DescribeSysReferences,
                    &CSqlTableParser::BuildForeignKeys);
    return true;
}

bool CSqlTableParser::LoadSysTypes(CSqlDataContainer* container) {
    if (IsStopRequested()) return false;
    LoadSystemTable(container, u"systypes", sys2000::kSysTypesId, &CSqlTableParser::DescribeSysTypes,
                    &CSqlTableParser::BuildUserTypes);
    return true;
}

bool CSqlTableParser::DescribeSysObjects(CSqlTable* table) { return AppendLayout(table, sys2000::SysObjectsLayout()); }
bool CSqlTableParser::DescribeSysColumns(CSqlTable* table) { return AppendLayout(table, sys2000::SysColumnsLayout()); }
bool CSqlTableParser::DescribeSysIndexes(CSqlTable* table) { return AppendLayout(table, sys2000::SysIndexesLayout()); }
bool CSqlTableParser::DescribeSysComments(CSqlTable* table) {
    return AppendLayout(table, sys2000::SysCommentsLayout());
}

bool CSqlTableParser::DescribeSysReferences(CSqlTable* table) {
    return AppendLayout(table, sys2000::SysReferencesLayout());
}
bool CSqlTableParser::DescribeSysTypes(CSqlTable* table) { return AppendLayout(table, sys2000::SysTypesLayout()); }
bool CSqlTableParser::DescribeSysUsers(CSqlTable* table) { return AppendLayout(table, sys2000::SysUsersLayout()); }

bool CSqlTableParser::DescribeSysFileGroups(CSqlTable* table) {
    return AppendLayout(table, sys2000::SysFileGroupsLayout());
}

bool CSqlTableParser::LoadSysFileGroups(CSqlDataContainer* container) {
    if (IsStopRequested() || !container) return false;
    bool elsewhere = false;
    for (const CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o && !elsewhere;
         o = o->m_pNext)
        if (const auto* t = dynamic_cast<const CSqlTable*>(o))
            elsewhere = (t->GetFileGroupId() > sys2000::kPrimaryFileGroupId) ||
                        (t->GetTextFileGroupId() > sys2000::kPrimaryFileGroupId);
    if (!elsewhere) return true;
    LoadSystemTable(container, u"sysfilegroups", sys2000::kSysFileGroupsId, &CSqlTableParser::DescribeSysFileGroups,
                    &CSqlTableParser::BuildFileGroups);
    return true;
}

bool CSqlTableParser::LoadSysUsers(CSqlDataContainer* container) {
    if (IsStopRequested()) return false;
    LoadSystemTable(container, u"sysusers", sys2000::kSysUsersId, &CSqlTableParser::DescribeSysUsers,
                    &CSqlTableParser::BuildUsers);
    return true;
}

bool CSqlTableParser::LoadSystemTable(CSqlDataContainer* container, const char16_t* name, uint32_t id,
                                      DescribeFn describe, BuildFn build) {
    if (!container || IsStopRequested()) return false;
    const std::u16string& filePath = container->m_strFilePath;

    // The pseudo table takes its record store file with it when it goes, so no system table
    // rows outlive their reader.
    auto table = std::make_unique<CSqlTable>();
    table->SetName(name);
    table->SetId(id);
    table->SetObjType(kSystemTableType);
    table->SetParentObj(0);
    (this->*describe)(table.get());

    CPageList& pages = table->GetPageList();
    pages.SetSize(1);
    const STPageId first = LocateFirstPage(page::kDataPage, id, filePath);
    pages.SetAt(0, first);
    STPageId brokenLink;
    ferrox::CollectPageChain(table.get(), filePath, EPageOwner::kObjectId, &brokenLink);

    table->m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    CDataPageParser().ParseDataPages(table.get(), filePath);
    NoteBrokenLink(table.get(), filePath, brokenLink);
    std::vector<std::string> fallbacks;
    if (first.IsNull() && table->GetPagesDecoded() != 0)
        fallbacks.push_back("its first page was not found; its pages were taken from its allocation map and page "
                            "headers");
    container->NoteCatalogTable(*table, std::move(fallbacks));
    return (this->*build)(container, table.get());
}
