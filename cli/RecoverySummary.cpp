#include "RecoverySummary.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include "BackupSource.h"
#include "CollationNames.h"
#include "DamagedRows.h"
#include "JsonDocument.h"
#include "TypeNames.h"
#include "api/PregressStatus.h"
#include "backup/BackupPageSource.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportNames.h"
#include "export/TableKinds.h"
#include "catalog/DatabaseFiles.h"
#include "pages/HeaderCensus.h"
#include "pages/PageReader.h"
#include "pages/PfsMap.h"
#include "pages/ServerVersions.h"
#include "platform/Collations.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace {

constexpr uint8_t kTypeStateNotNull = 0x01;

STColumnSummary SummariseColumn(const CSqlColumn& column) {
    STColumnSummary s;
    s.strName = column.GetColName();
    s.nType = column.GetDataType();
    s.nLength = column.GetLength();
    s.nPrecision = column.GetPrecision();
    s.nScale = column.GetScale();
    s.bNullable = IsColumnNullable(column.GetTypeState());
    const STColumnIdentity identity = column.GetColumnIdentity();
    s.bIdentity = identity.bIsIdentity != 0;
    s.strSeed = identity.strSeed;
    s.strIncrement = identity.strIncrement;
    return s;
}

}  // namespace

STTableSummary SummariseTable(const CSqlTable& table, bool dataPhaseReached) {
    STTableSummary s;
    s.strSchema = table.GetOwnerName();
    s.strName = table.GetName();
    s.nId = table.GetId();
    s.strType = table.GetObjType();
    for (const CSqlColumn* c = table.m_pColumnList ? table.m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext)
        s.columns.push_back(SummariseColumn(*c));
    s.nCatalogRows = table.GetCatalogRecords();
    s.strCompression = GetCompressionName(table);
    s.nUndecodedValues = table.GetUndecodedValues();
    s.nUnreadableValues = table.GetUnreadableValues();
    s.nValuesDamaged = table.GetDamagedValues().GetValueCount();
    s.nValuesWrittenInPart = table.GetDamagedValues().GetWrittenInPart();
    s.nRowsDamaged = table.GetDamagedValues().GetRowCount();
    if (dataPhaseReached) s.damagedRows = DescribeDamagedRows(table);
    s.nChecksumFailedPages = table.GetChecksumFailedPages();
    s.nRowsFromFailedPages = table.GetRowsFromFailedPages();
    s.nPagesFoundByHeader = table.GetPagesFoundByHeader();
    const STDeletedRows& deleted = table.GetDeletedRows();
    s.bDeletedScanned = deleted.bScanned;
    s.nDeletedGhost = deleted.nGhost;
    s.nDeletedFreedSlot = deleted.nFreedSlot;
    s.nDeletedFreedPage = deleted.nFreedPage;
    s.nDeletedSameAsLive = deleted.nSameAsLive;
    s.bDropped = deleted.bDropped;
    s.strLayoutOf = deleted.strLayoutOf;
    s.strInferredColumns = ferrox::Utf8ToUtf16(deleted.strInferredColumns);
    s.nPagesListed = static_cast<uint32_t>(table.GetPageList().GetSize());
    s.nPagesUnreadable = table.GetPagesUnreadable();
    s.nPagesNotData = table.GetPagesNotData();
    s.nPagesForeign = table.GetPagesForeign();
    s.nPagesPastEnd = table.GetPagesPastEnd();
    s.nPagesCutOff = table.GetPagesCutOff();
    s.nRecordsRejected = table.GetRecordsRejected();
    s.nPagesPartlyDamaged = table.GetPagesPartlyDamaged();
    s.nRecordsHit = table.GetRecordsHit();
    s.nOldCopiesLeftOut = table.GetOldCopiesLeftOut();
    s.nPastCatalogCount = table.GetPastCatalogCount();
    s.fallbacks = table.GetFallbacks();
    // The data phase gives a table its record store path just before decoding it.
    if (dataPhaseReached && !table.m_strRecordStorePath.empty()) s.nDecodedRows = table.GetRecords();
    return s;
}

namespace {

std::string U8(const std::u16string& text) { return ferrox::Utf16ToUtf8(text); }

const CSqlTable* FindTable(const CSqlDataContainer& container, uint32_t id) {
    return dynamic_cast<const CSqlTable*>(container.FindObject(id));
}

// The column's name, or "#id" for an id the table lacks, so a damaged key still shows.
std::u16string ColumnName(const CSqlTable* table, uint32_t colId) {
    if (const CSqlColumn* column = table ? table->FindColumn(colId) : nullptr) return column->GetColName();
    return u"#" + ferrox::Utf8ToUtf16(std::to_string(colId));
}

std::string ActionName(CSqlObjectKeys::EAction action) {
    switch (action) {
    case CSqlObjectKeys::EAction::kCascade: return "CASCADE";
    case CSqlObjectKeys::EAction::kSetNull: return "SET_NULL";
    case CSqlObjectKeys::EAction::kSetDefault: return "SET_DEFAULT";
    default: return "NO_ACTION";
    }
}

STForeignKeySummary SummariseForeignKey(const CSqlDataContainer& container, const CSqlObjectKeys& key) {
    STForeignKeySummary s;
    s.strSchema = key.GetOwnerName();
    s.strName = key.GetName();
    s.nId = key.GetId();
    const CSqlTable* from = FindTable(container, key.GetObjIdFKey());
    const CSqlTable* to = FindTable(container, key.GetObjIdPKey());
    if (from) s.strTable = from->GetName();
    if (to) {
        s.strReferencedSchema = to->GetOwnerName();
        s.strReferencedTable = to->GetName();
    }
    for (uint32_t id : key.GetFKeyColId()) s.columns.push_back(ColumnName(from, id));
    for (uint32_t id : key.GetPKeyColId()) s.referencedColumns.push_back(ColumnName(to, id));
    if (const STSqlIndex* index = to ? to->FindIndex(key.GetKeyIndexId()) : nullptr) s.strKeyIndex = index->strName;
    if (auto action = key.GetDeleteAction()) s.strOnDelete = ActionName(*action);
    if (auto action = key.GetUpdateAction()) s.strOnUpdate = ActionName(*action);
    s.bNotTrusted = key.IsNotTrusted();
    s.bDisabled = key.IsDisabled();
    s.bNotForReplication = key.GetNotForReplication();
    s.bSystemNamed = key.IsSystemNamed();
    if (from && from->AreColumnsInferred())
        s.strInferredTable = from->GetName();
    else if (to && to->AreColumnsInferred())
        s.strInferredTable = to->GetName();
    return s;
}

// The constraint object of a primary key or unique constraint index: same name, same table.
const CSqlObject* ConstraintObject(const CSqlDataContainer& container, const CSqlTable& table,
                                   const std::u16string& name) {
    for (const CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (o->GetName() == name && o->GetParentObj() == table.GetId() &&
            (o->GetObjType() == u"PK" || o->GetObjType() == u"UQ"))
            return o;
    return nullptr;
}

void SummariseIndexes(const CSqlDataContainer& container, const CSqlTable& table,
                      std::vector<STIndexSummary>* out) {
    for (const STSqlIndex& index : table.GetIndexList()) {
        STIndexSummary s;
        s.strSchema = table.GetOwnerName();
        s.strTable = table.GetName();
        s.strName = index.strName;
        s.nId = index.nIndexId;
        s.bClustered = index.bClustered;
        s.nType = index.nType;
        s.bUnique = index.IsUnique();
        s.bPrimaryKey = index.IsPrimaryKey();
        s.bUniqueConstraint = index.IsUniqueConstraint();
        if (index.IsConstraint())
            if (const CSqlObject* constraint = ConstraintObject(container, table, index.strName))
                s.bConstraintSystemNamed = constraint->IsSystemNamed();
        s.nFillFactor = index.nFillFactor;
        for (const STSqlIndexKey& key : index.keys) s.keys.push_back({ColumnName(&table, key.nColId), key.bDescending});
        for (uint32_t id : index.included) s.included.push_back(ColumnName(&table, id));
        out->push_back(std::move(s));
    }
}

STUserTypeSummary SummariseUserType(const CSqlUserType& type) {
    STUserTypeSummary s;
    s.strSchema = type.GetOwnerName();
    s.strName = type.GetTypeName();
    s.nId = type.GetUserDataType();
    s.nType = type.GetDataType();
    s.nLength = type.GetLength();
    s.nPrecision = type.GetPrecision();
    s.nScale = type.GetScale();
    s.bNullable = (type.GetStatus() & kTypeStateNotNull) == 0;
    s.nOwnerId = type.GetOwnerId();
    s.nCollationId = type.GetCollationId();
    s.nDefaultId = type.GetTypeDefId();
    s.nRuleId = type.GetTypeRuleId();
    return s;
}

// The length has a column of its own; precision and scale only mean something for decimals,
// the scale also for the time types of 2008.
std::string DescribeColumnType(const STColumnSummary& c) {
    std::string text = GetStorageTypeName(c.nType);
    if (c.nType == 106 || c.nType == 108)
        text += "(" + std::to_string(c.nPrecision) + "," + std::to_string(c.nScale) + ")";
    else if (c.nType >= 41 && c.nType <= 43)  // time, datetime2, datetimeoffset: fractional digits
        text += "(" + std::to_string(c.nScale) + ")";
    return text;
}

// "SalesLT.Customer"; objects of dbo keep their bare name.
std::string Qualified(const std::u16string& schema, const std::u16string& name) {
    if (schema.empty() || schema == u"dbo") return U8(name);
    return U8(schema) + "." + U8(name);
}

// One line over every table, when deleted rows were looked for.
void WriteDeletedTotals(std::ostringstream& out, const STRecoverySummary& s) {
    uint64_t ghost = 0, slot = 0, page = 0, same = 0, tables = 0;
    bool scanned = false;
    for (const STTableSummary& t : s.tables) {
        scanned = scanned || t.bDeletedScanned;
        ghost += t.nDeletedGhost;
        slot += t.nDeletedFreedSlot;
        page += t.nDeletedFreedPage;
        same += t.nDeletedSameAsLive;
        if (t.DeletedTotal()) ++tables;
    }
    if (!scanned) return;
    out << "Deleted rows: " << ghost + slot + page << " in " << tables << " tables (" << ghost << " ghost records, "
        << slot << " freed slots, " << page << " from freed pages; " << same << " copies of live rows left out)\n";
}

// "16th", "32nd".
std::string Ordinal(uint32_t n) {
    const uint32_t tens = n % 100, ones = n % 10;
    const char* suffix = tens >= 11 && tens <= 13 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

// Pages read around their damage, and the records the damage hit.
std::vector<std::string> PartlyDamagedLines(uint32_t pages, uint64_t hit) {
    std::vector<std::string> lines;
    if (pages)
        lines.push_back(std::to_string(pages) + " of its pages lost part of themselves (a header, a slot array or "
                        "bytes of a stripe of damage); their records were read around the damage");
    if (hit) lines.push_back(std::to_string(hit) + " of its records lie on damaged bytes and were left out");
    return lines;
}

// What the table lost or had rebuilt, one sentence each; empty when nothing. Foreign pages are
// named but are no loss by themselves: the maps of undamaged files name a few of them too.
std::vector<std::string> DamageLines(const STTableSummary& t, bool bLossesOnly = false) {
    std::vector<std::string> lines;
    for (const std::string& fallback : t.fallbacks) lines.push_back(fallback);
    if (t.nPagesFoundByHeader)
        lines.push_back("its allocation chain is broken; " + std::to_string(t.nPagesFoundByHeader) +
                        " data pages were found by their headers");
    if (t.nPagesUnreadable)
        lines.push_back(std::to_string(t.nPagesUnreadable) + " of its pages lie outside the file or cannot be read");
    if (t.nPagesNotData)
        lines.push_back(std::to_string(t.nPagesNotData) + " of its pages are no data pages (zeroed or overwritten)");
    if (t.nPagesCutOff)
        lines.push_back(std::to_string(t.nPagesCutOff) + " of its pages lie past the end of the file, which is cut short: "
                        "what they held is lost");
    if (t.nPagesForeign && !bLossesOnly)
        lines.push_back(std::to_string(t.nPagesForeign) + " of its pages hold another object's rows and were left out");
    if (t.nChecksumFailedPages)
        lines.push_back(std::to_string(t.nRowsFromFailedPages) + " rows come from " +
                        std::to_string(t.nChecksumFailedPages) + " pages whose checksum fails");
    if (t.nRecordsRejected) lines.push_back(std::to_string(t.nRecordsRejected) + " of its records do not parse");
    for (const std::string& line : PartlyDamagedLines(t.nPagesPartlyDamaged, t.nRecordsHit)) lines.push_back(line);
    if (t.nOldCopiesLeftOut)
        lines.push_back(std::to_string(t.nOldCopiesLeftOut) + " records of those pages are copies of rows of other "
                        "pages (left behind by a page split or a move) and were left out");
    if (t.nPastCatalogCount)
        lines.push_back(std::to_string(t.nPastCatalogCount) + " records named by the slot arrays of pages that lost "
                        "their header (and their slot count) lie past the catalog's count of its rows and were left "
                        "out as old slots");
    if (t.strCompression == "columnstore")
        lines.push_back("it is stored as a columnstore, whose column segments are not decoded");
    if (t.nUnreadableValues)
        lines.push_back(std::to_string(t.nUnreadableValues) + " values of its compressed records do not decode and "
                        "were written as NULL");
    if (const uint64_t lost = t.RowsLost())
        lines.push_back(std::to_string(lost) + " of the " + std::to_string(t.nCatalogRows) +
                        " rows in the catalog did not come back");
    if (t.nUndecodedValues)
        lines.push_back(std::to_string(t.nUndecodedValues) + " values could not be decoded and were written as NULL");
    if (t.nValuesDamaged) {
        std::string line = std::to_string(t.nValuesDamaged) + " values of " + std::to_string(t.nRowsDamaged) +
                           " rows lost part of themselves to damage and were written as NULL";
        if (t.nValuesWrittenInPart)
            line += " (" + std::to_string(t.nValuesWrittenInPart) + " of them written in part, as asked)";
        lines.push_back(line + "; Recovery report.txt names the rows");
    }
    return lines;
}

// The rows that lost values to damage, table by table, each by its place and its key.
void WriteDamagedRows(std::ostringstream& out, const STRecoverySummary& s) {
    bool any = false;
    for (const auto& t : s.tables) {
        if (t.damagedRows.empty()) continue;
        if (!any) out << "\nRows with damaged values (their row in the table's data file and CSV file, and their key):\n";
        any = true;
        out << "  " << Qualified(t.strSchema, t.strName) << ":\n";
        for (const std::string& line : t.damagedRows) out << "    " << line << "\n";
        if (t.nRowsDamaged > t.damagedRows.size())
            out << "    and " << t.nRowsDamaged - t.damagedRows.size() << " more rows\n";
    }
    if (any) out << "\n";
}

// What a system table of the catalog lost, one sentence each; empty when nothing.
std::vector<std::string> CatalogDamageLines(const STCatalogTableDamage& c) {
    std::vector<std::string> lines = c.fallbacks;
    if (c.nPagesUnreadable)
        lines.push_back(std::to_string(c.nPagesUnreadable) + " of its pages lie outside the file or cannot be read");
    if (c.nPagesNotData)
        lines.push_back(std::to_string(c.nPagesNotData) + " of its pages are no data pages (zeroed or overwritten)");
    if (c.nRecordsRejected) lines.push_back(std::to_string(c.nRecordsRejected) + " of its records do not parse");
    for (const std::string& line : PartlyDamagedLines(c.nPagesPartlyDamaged, c.nRecordsHit)) lines.push_back(line);
    return lines;
}

void WriteTableText(std::ostringstream& out, const STTableSummary& t) {
    out << "  " << Qualified(t.strSchema, t.strName) << " (id " << t.nId << "): " << t.nCatalogRows << " rows in the catalog, ";
    if (t.nDecodedRows)
        out << *t.nDecodedRows << " decoded\n";
    else
        out << "not decoded\n";
    for (const std::string& line : DamageLines(t)) out << "    " << line << "\n";
    if (!t.strCompression.empty()) out << "    compressed (" << t.strCompression << ")\n";
    if (t.bDropped && !t.strLayoutOf.empty())
        out << "    dropped: not in the catalog; its freed pages hold rows of the layout of " << U8(t.strLayoutOf) << "\n";
    else if (t.bDropped)
        out << "    dropped: not in the catalog; no table has the layout of its freed pages' rows, read under columns "
               "inferred from them: "
            << U8(t.strInferredColumns) << "\n";
    if (t.DeletedTotal() || t.nDeletedSameAsLive) {
        out << "    deleted rows: " << t.DeletedTotal() << " (" << t.nDeletedGhost << " ghost records, "
            << t.nDeletedFreedSlot << " freed slots, " << t.nDeletedFreedPage << " from freed pages)";
        if (t.nDeletedSameAsLive) out << "; " << t.nDeletedSameAsLive << " copies of live rows left out";
        out << "\n";
    }
    size_t width = 4;
    for (const auto& c : t.columns) width = std::max(width, U8(c.strName).size());
    for (const auto& c : t.columns) {
        out << "    " << std::left << std::setw(static_cast<int>(width)) << U8(c.strName) << "  " << std::setw(18)
            << DescribeColumnType(c) << " length " << std::setw(5) << c.nLength << " "
            << (c.bNullable ? "NULL    " : "NOT NULL");
        if (c.bIdentity) out << "  IDENTITY(" << U8(c.strSeed) << "," << U8(c.strIncrement) << ")";
        out << std::right << "\n";
    }
}

// The kinds beyond the two plain ones by their sysidxstats number ("type 3" for XML).
std::string IndexTypeName(const STIndexSummary& i) {
    if (i.bClustered) return "CLUSTERED";
    if (i.nType <= STSqlIndex::kNonclustered) return "NONCLUSTERED";
    return "type " + std::to_string(i.nType);
}

std::string Joined(const std::vector<std::u16string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + U8(n);
    return text;
}

void WriteTableKeysText(std::ostringstream& out, const STRecoverySummary& s, const STTableSummary& table) {
    for (const auto& i : s.indexes) {
        if (i.strTable != table.strName || i.strSchema != table.strSchema) continue;
        std::string keys;
        for (const auto& k : i.keys)
            keys += (keys.empty() ? "" : ", ") + U8(k.strColumn) + (k.bDescending ? " DESC" : "");
        out << "    index " << U8(i.strName) << ": "
            << (i.bPrimaryKey         ? "PRIMARY KEY "
                : i.bUniqueConstraint ? "UNIQUE constraint "
                : i.bUnique           ? "UNIQUE "
                                      : "")
            << IndexTypeName(i) << " (" << keys << ")";
        if (!i.included.empty()) out << " INCLUDE (" << Joined(i.included) << ")";
        if (i.nFillFactor) out << " FILLFACTOR " << unsigned(i.nFillFactor);
        out << "\n";
    }
    for (const auto& k : s.foreignKeys) {
        if (k.strTable != table.strName || k.strSchema != table.strSchema) continue;
        out << "    foreign key " << U8(k.strName) << ": (" << Joined(k.columns) << ") -> "
            << Qualified(k.strReferencedSchema, k.strReferencedTable)
            << " (" << Joined(k.referencedColumns) << ")" << (k.bNotTrusted ? " not trusted" : "") << "\n";
    }
}

}  // namespace

std::vector<std::string> GetTableLosses(const STTableSummary& table) { return DamageLines(table, true); }

// What the scripts leave out of tables whose columns were inferred from their records: their
// keys and constraints name columns by ids or names no inferred column has.
std::vector<std::string> LeftOutOfInferred(const CSqlDataContainer& container) {
    std::vector<std::string> lines;
    const CSqlObject* head = container.m_pObjectList ? container.m_pObjectList->m_pHead : nullptr;
    for (const CSqlObject* o = head; o; o = o->m_pNext) {
        const auto* table = dynamic_cast<const CSqlTable*>(o);
        if (!table || table->GetObjType() != u"U " || !table->AreColumnsInferred()) continue;
        const std::string name = Qualified(table->GetOwnerName(), table->GetName());
        const std::string why = ": the columns of " + name + " are inferred, so the columns it names are not known";
        for (const STSqlIndex& index : table->GetIndexList())
            lines.push_back((index.IsPrimaryKey() ? "primary key " : index.IsUniqueConstraint() ? "unique constraint "
                                                                                                 : "index ") +
                            U8(index.strName) + " of " + name + " is left out of Indexes.sql" + why);
        for (const CSqlObject* c = head; c; c = c->m_pNext) {
            if (c->GetParentObj() != table->GetId()) continue;
            if (c->GetObjType() == u"C ")
                lines.push_back("check constraint " + U8(c->GetName()) + " of " + name +
                                " is left out of Constraints.sql" + why);
            else if (c->GetObjType() == u"D ")
                lines.push_back("default " + U8(c->GetName()) + " of " + name + " is left out of Schema.sql" + why);
        }
    }
    return lines;
}

// Schema objects the scripts cannot make again: a table type whose table-type object is lost,
// what makes a temporal, ledger or graph table one, and every index kind but the plain ones and
// a table's first (primary) XML index.
std::vector<std::string> NotRecreated(const CSqlDataContainer& container, const std::vector<STIndexSummary>& indexes) {
    constexpr uint8_t kTableType = 243;
    std::vector<std::string> items;
    for (const CSqlUserType* t = container.m_pUserTypeList ? container.m_pUserTypeList->m_pHead : nullptr; t;
         t = t->m_pNext) {
        const auto* definition = dynamic_cast<const CSqlTable*>(container.FindObject(t->GetTableObjectId()));
        if (t->GetDataType() == kTableType &&
            (t->GetTableObjectId() == 0 || !definition || !definition->m_pColumnList->m_pHead))
            items.push_back("table type " + Qualified(t->GetOwnerName(), t->GetTypeName()) +
                            ": its columns are lost, so it is not created");
    }
    for (const CSqlObject* o = container.m_pObjectList ? container.m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (const auto* table = dynamic_cast<const CSqlTable*>(o); table && table->GetObjType() == u"U ")
            if (std::string kind = tarnwick::kinds::NotRecreatedKind(*table); !kind.empty()) items.push_back(std::move(kind));
    std::set<std::pair<std::u16string, std::u16string>> xmlIndexSeen;
    for (const STIndexSummary& i : indexes) {
        if (i.nType <= STSqlIndex::kNonclustered) continue;
        if (i.nType == STSqlIndex::kXml && xmlIndexSeen.insert({i.strSchema, i.strTable}).second) continue;
        items.push_back("index " + U8(i.strName) + " of " + Qualified(i.strSchema, i.strTable) + " (" + IndexTypeName(i) +
                        ") is not made again");
    }
    return items;
}

bool IsModuleType(const std::u16string& type) { return tarnwick::names::IsModuleType(type); }

bool IsColumnNullable(uint8_t typeState) { return (typeState & kTypeStateNotNull) == 0; }

std::string GetCompressionName(const CSqlTable& table) {
    switch (table.GetCompression()) {
    case CSqlTable::kRowCompression: return "row";
    case CSqlTable::kPageCompression: return "page";
    case CSqlTable::kVarDecimal: return "vardecimal";
    case CSqlTable::kColumnstore: return "columnstore";
    default: return {};
    }
}

void CollectCounters(STCounterSummary* c) {
    c->nTables = CPregressStatus::GetTableCount();
    c->nRecords = CPregressStatus::GetRecordsCount();
    c->nViews = CPregressStatus::GetViewsCount();
    c->nProcedures = CPregressStatus::GetSPCount();
    c->nRules = CPregressStatus::GetRulesCount();
    c->nTriggers = CPregressStatus::GetTriggersCount();
    c->nDefaults = CPregressStatus::GetDefaultsCount();
    c->nFunctions = CPregressStatus::GetUserFunctionCount();
}

namespace {

void SummariseSource(const CSqlDataContainer& container, STRecoverySummary* summary) {
    const std::shared_ptr<const ferrox::CPageSource> source = container.GetPageSource();
    if (!source) return;
    summary->source.strKind = source->GetKind();
    summary->source.files.clear();
    if (const auto* backup = dynamic_cast<const ferrox::backup::CBackupPageSource*>(source.get()))
        DescribeBackupSource(backup->GetReader(), summary);
    for (const ferrox::STSourceFile& f : source->GetFiles()) {
        STSourceFileSummary file;
        file.nFileId = f.nFileId;
        file.strLogicalName = U8(f.strLogicalName);
        file.strListedPath = U8(f.strListedPath);
        file.strPath = U8(f.strPath);
        file.nPages = (f.nSize + ferrox::page::kPageSize - 1) / ferrox::page::kPageSize;
        file.bMissing = f.IsMissing();
        file.strProblem = f.strProblem;
        summary->source.files.push_back(std::move(file));
    }
    // A file the database lists but the recovery lacks: what it held is lost, table by table.
    for (const ferrox::STMissingFile& missing : ferrox::DescribeMissingFiles(container)) {
        std::string line = ferrox::DescribeSourceFile(missing.file) + " is missing: " + missing.file.strProblem;
        std::string lost;
        for (const ferrox::STTableLoss& t : missing.tables) {
            lost += (lost.empty() ? "" : ", ") + Qualified(t.pTable->GetOwnerName(), t.pTable->GetName()) + " " +
                    std::to_string(t.nRows) + " rows";
            if (t.nPages) lost += " on " + std::to_string(t.nPages) + (t.nPages == 1 ? " page" : " pages");
        }
        line += lost.empty() ? "; no table of the catalog has storage in it" : "; lost with it: " + lost;
        summary->fileFallbacks.push_back(line);
    }
}

}  // namespace

void WriteSourceText(std::ostream& out, const STSourceSummary& source) {
    if (source.strKind == "backup")
        out << FormatSourceText(source);
    else
        out << "Source: " << source.strKind << "\n";
    for (const STSourceFileSummary& f : source.files) {
        out << "  file " << f.nFileId;
        std::string names = f.strLogicalName;
        if (!f.strListedPath.empty()) names += (names.empty() ? "" : ", ") + f.strListedPath;
        if (!names.empty()) out << " (" << names << ")";
        if (f.bMissing)
            out << ": missing: " << f.strProblem << "\n";
        else
            out << ": " << f.strPath << ", " << f.nPages << " pages\n";
    }
}

void CollectRecoverySummary(const CSqlDataContainer& container, bool dataPhaseReached,
                            STRecoverySummary* summary) {
    summary->tables.clear();
    summary->modules.clear();
    summary->indexes.clear();
    summary->foreignKeys.clear();
    summary->userTypes.clear();
    for (const CSqlObject* o = container.m_pObjectList ? container.m_pObjectList->m_pHead : nullptr; o;
         o = o->m_pNext) {
        if (const auto* key = dynamic_cast<const CSqlObjectKeys*>(o); key && o->GetObjType() == u"F ")
            summary->foreignKeys.push_back(SummariseForeignKey(container, *key));
        if (const auto* table = dynamic_cast<const CSqlTable*>(o)) {
            if (table->GetObjType() == u"U ") {
                summary->tables.push_back(SummariseTable(*table, dataPhaseReached));
                SummariseIndexes(container, *table, &summary->indexes);
            }
        } else {
            STModuleSummary m;
            m.strSchema = o->GetOwnerName();
            m.strName = o->GetName();
            m.strType = o->GetObjType();
            m.nId = o->GetId();
            m.nParent = o->GetParentObj();
            const auto* props = dynamic_cast<const CSqlObjectProps*>(o);
            if (props) m.nTextLength = props->GetValue().size();
            // An object of a type not listed that still carries text is shown with the modules
            // rather than hidden among the objects.
            const bool isModule = props && (IsModuleType(m.strType) || m.nTextLength > 0);
            (isModule ? summary->modules : summary->otherObjects).push_back(std::move(m));
        }
    }
    if (container.m_pUserTypeList)
        for (const CSqlUserType* t = container.m_pUserTypeList->m_pHead; t; t = t->m_pNext)
            summary->userTypes.push_back(SummariseUserType(*t));
    summary->notRecreated = NotRecreated(container, summary->indexes);
    summary->leftOutOfInferred = LeftOutOfInferred(container);
    summary->unknownSchemaIds = container.GetUnknownSchemaIds();
    summary->unknownCollationIds = container.GetUnknownCollationIds();
    summary->inferredCollationIds = container.GetInferredCollationIds();
    summary->strNewerVersion.clear();
    if (ferrox::IsNewerThanKnown(container.m_nDbiVersion))
        summary->strNewerVersion = "the boot page says dbi_version " + std::to_string(container.m_nDbiVersion) + " (" +
                                   ferrox::DescribeDbiVersion(container.m_nDbiVersion) +
                                   "): the file was read as a file of " +
                                   ferrox::DescribeDbiVersion(ferrox::kNewestKnownDbiVersion) +
                                   ", and what a later server changed in its files is not known here";
    summary->guessedTextModules = container.m_guessedTextModules;
    summary->catalogDamage = container.m_catalogDamage;
    CollectCounters(&summary->counters);
    SummariseSource(container, summary);
}

uint64_t STTableSummary::RowsLost() const {
    if (!nDecodedRows || *nDecodedRows >= nCatalogRows) return 0;
    return nCatalogRows - *nDecodedRows;
}

std::vector<std::string> GetLossesAndGuesses(const STRecoverySummary& s) {
    std::vector<std::string> losses = s.fileFallbacks;
    if (!s.strNewerVersion.empty()) losses.push_back(s.strNewerVersion);
    for (const auto& t : s.tables) {
        const std::string table = Qualified(t.strSchema, t.strName);
        for (const std::string& line : DamageLines(t, true)) losses.push_back(table + ": " + line);
    }
    for (const auto& c : s.catalogDamage)
        for (const std::string& line : CatalogDamageLines(c)) losses.push_back("catalog table " + c.strName + ": " + line);
    for (const auto& k : s.foreignKeys)
        if (!k.strInferredTable.empty())
            losses.push_back("foreign key " + Qualified(k.strSchema, k.strName) + " is left out of FKeys.sql: the columns "
                             "of " + U8(k.strInferredTable) + " are inferred, so its key columns are not known");
    for (const std::string& item : s.notRecreated) losses.push_back(item);
    for (const std::string& item : s.leftOutOfInferred) losses.push_back(item);
    // What the SQLite and CSV outputs keep otherwise than the catalog has it (a value stored as
    // NULL, a constraint dropped, a name changed).
    for (const std::string& note : s.outputNotes) losses.push_back(note);
    for (int32_t id : s.unknownSchemaIds)
        losses.push_back("schema id " + std::to_string(id) + " is lost; its objects are named " +
                         U8(CSqlDataContainer::UnknownSchemaName(id)));
    for (int32_t id : s.unknownCollationIds)
        losses.push_back("collation id " + std::to_string(id) + " is not known; its text was read with the database's "
                         "code page");
    for (int32_t id : s.inferredCollationIds)
        if (const auto collation = ferrox::DescribeCollation(id))
            losses.push_back("collation id " + std::to_string(id) + " was taken for " + collation->strName +
                             ", its 8-bit text read as UTF-8: where a collation id keeps the UTF-8 flag (bit 10) is "
                             "inferred, not checked on a real file");
    for (uint32_t id : s.guessedTextModules)
        losses.push_back("module id " + std::to_string(id) + ": its text form was told from its bytes");
    return losses;
}

void NoteExportFindings(const CSqlDataContainer& container, STRecoverySummary* summary) {
    for (STTableSummary& t : summary->tables)
        if (const auto* table = dynamic_cast<const CSqlTable*>(container.FindObject(t.nId)))
            t.nUndecodedValues = table->GetUndecodedValues();
    summary->unknownCollationIds = container.GetUnknownCollationIds();
    summary->inferredCollationIds = container.GetInferredCollationIds();
}

std::string FormatRecoveryReport(const STRecoverySummary& s) {
    std::ostringstream out;
    out << "Recovery report of " << s.strFile << "\n";
    out << "Format: SQL Server " << s.strFormat;
    if (s.nDbiVersion) out << " (boot page dbi_version " << *s.nDbiVersion << ")";
    out << "\n";
    WriteSourceText(out, s.source);
    out << "\nTables: " << s.tables.size() << "\n";
    for (const auto& t : s.tables) {
        out << "  " << Qualified(t.strSchema, t.strName) << ": " << t.nCatalogRows << " rows in the catalog, ";
        if (t.nDecodedRows)
            out << *t.nDecodedRows << " decoded";
        else
            out << "not decoded";
        out << "; " << t.nPagesListed << " pages listed";
        if (t.nPagesFoundByHeader) out << " (" << t.nPagesFoundByHeader << " found by their headers)";
        out << "\n";
        for (const std::string& line : DamageLines(t)) out << "    " << line << "\n";
    }
    WriteDamagedRows(out, s);
    for (const auto& c : s.catalogDamage) {
        if (!c.HasLoss()) continue;
        out << "  catalog table " << c.strName << ": " << c.nPagesListed << " pages listed, " << c.nPagesRead
            << " read, " << c.nRowsDecoded << " rows decoded\n";
        for (const std::string& line : CatalogDamageLines(c)) out << "    " << line << "\n";
    }
    const std::vector<std::string> losses = GetLossesAndGuesses(s);
    if (!losses.empty()) {
        out << "\nRecovered with losses or guesses:\n";
        for (const std::string& loss : losses) out << "  " << loss << "\n";
    }
    // The run failed after this folder was begun (another output, a folder left incomplete):
    // the report must not read as a whole recovery.
    if (!s.strError.empty())
        out << "\nNot complete: " << s.strError << "\n";
    else if (losses.empty())
        out << "\nComplete: nothing was lost or guessed.\n";
    return out.str();
}

std::string FormatSummaryText(const STRecoverySummary& s) {
    std::ostringstream out;
    out << "File: " << s.strFile << "\n";
    out << "Format: SQL Server " << s.strFormat;
    if (s.nDbiVersion) out << " (boot page dbi_version " << *s.nDbiVersion << ")";
    out << (s.bFormatFromBootPage ? ", chosen from the boot page" : s.bFormatByTrial ? "" : ", as asked") << "\n";
    WriteSourceText(out, s.source);
    for (const std::string& fallback : s.fileFallbacks) out << "Warning: " << fallback << "\n";
    for (int32_t id : s.unknownSchemaIds)
        out << "Warning: the catalog row of schema id " << id << " is lost; its objects are scripted under "
            << U8(CSqlDataContainer::UnknownSchemaName(id)) << "\n";
    for (uint32_t id : s.guessedTextModules)
        out << "Warning: the text of module id " << id << " does not say how it is stored; it was read as "
            << "its bytes suggest\n";
    for (int32_t id : s.unknownCollationIds)
        out << "Warning: collation id " << id << " is not known; its columns' 8-bit text was read with the "
            << "database's default code page (or TARNWICK_ANSI_CODEPAGE)\n";
    out << "User tables: " << s.tables.size() << "\n";
    for (const auto& t : s.tables) {
        WriteTableText(out, t);
        WriteTableKeysText(out, s, t);
    }
    if (!s.userTypes.empty()) {
        out << "User types: " << s.userTypes.size() << "\n";
        for (const auto& u : s.userTypes)
            out << "  " << Qualified(u.strSchema, u.strName) << ": " << GetStorageTypeName(u.nType) << " length " << u.nLength
                << (u.bNullable ? " NULL" : " NOT NULL") << "\n";
    }

    std::map<std::u16string, std::vector<const STModuleSummary*>> byType;
    for (const auto& m : s.modules) byType[m.strType].push_back(&m);
    out << "Modules: " << s.modules.size() << "\n";
    for (const auto& [type, list] : byType) {
        out << "  " << GetObjectTypeName(type) << " (" << U8(type) << "): " << list.size() << "\n";
        for (const auto* m : list) {
            out << "    " << Qualified(m->strSchema, m->strName) << " (id " << m->nId;
            if (m->nParent) out << ", parent " << m->nParent;
            out << ", " << m->nTextLength << " characters of text)\n";
        }
    }
    if (!s.otherObjects.empty()) {
        std::map<std::u16string, size_t> others;
        for (const auto& o : s.otherObjects) ++others[o.strType];
        out << "Other objects: " << s.otherObjects.size() << " (";
        bool first = true;
        for (const auto& [type, count] : others) {
            out << (first ? "" : ", ") << GetObjectTypeName(type) << " " << count;
            first = false;
        }
        out << ")\n";
    }
    const auto& c = s.counters;
    WriteDeletedTotals(out, s);
    out << "Counters: tables " << c.nTables << ", records " << c.nRecords << ", views " << c.nViews
        << ", procedures " << c.nProcedures << ", rules " << c.nRules << ", triggers " << c.nTriggers
        << ", defaults " << c.nDefaults << ", functions " << c.nFunctions << "\n";
    if (!s.strOutputFolder.empty()) out << "Output folder: " << s.strOutputFolder << "\n";
    if (!s.strCsvFolder.empty()) out << "CSV folder: " << s.strCsvFolder << "\n";
    if (!s.strSqlitePath.empty()) out << "SQLite database: " << s.strSqlitePath << "\n";
    for (const std::string& note : s.outputNotes) out << "Note: " << note << "\n";
    if (s.bStopped) out << "Stopped: the figures above are what was recovered before the stop.\n";
    const std::vector<std::string> losses = GetLossesAndGuesses(s);
    if (!losses.empty()) {
        out << "Recovered with losses or guesses (exit status 3):\n";
        for (const std::string& loss : losses) out << "  - " << loss << "\n";
    }
    return out.str();
}

// How the table's pages were found and what of it was lost or rebuilt.
JsonDocument DamageJson(const STTableSummary& t) {
    JsonDocument damage = JsonDocument::object();
    damage["pages_listed"] = t.nPagesListed;
    damage["pages_from_allocation_maps"] = t.nPagesListed - std::min(t.nPagesListed, t.nPagesFoundByHeader);
    damage["pages_found_by_header"] = t.nPagesFoundByHeader;
    damage["pages_unreadable"] = t.nPagesUnreadable;
    damage["pages_not_data"] = t.nPagesNotData;
    damage["pages_foreign"] = t.nPagesForeign;
    damage["pages_past_end"] = t.nPagesPastEnd;
    damage["checksum_failed_pages"] = t.nChecksumFailedPages;
    damage["rows_in_catalog"] = t.nCatalogRows;
    damage["rows_decoded"] = JsonOrNull(t.nDecodedRows);
    damage["records_rejected"] = t.nRecordsRejected;
    damage["pages_partly_damaged"] = t.nPagesPartlyDamaged;
    damage["records_damaged"] = t.nRecordsHit;
    damage["old_copies_left_out"] = t.nOldCopiesLeftOut;
    damage["past_catalog_count"] = t.nPastCatalogCount;
    damage["values_damaged"] = t.nValuesDamaged;
    damage["rows_damaged"] = t.nRowsDamaged;
    damage["rows_lost"] = t.RowsLost();
    damage["fallbacks"] = t.fallbacks;
    return damage;
}

JsonDocument ColumnJson(const STColumnSummary& c) {
    JsonDocument column = JsonDocument::object();
    column["name"] = U8(c.strName);
    column["type"] = GetStorageTypeName(c.nType);
    column["xtype"] = c.nType;
    column["length"] = c.nLength;
    column["precision"] = c.nPrecision;
    column["scale"] = c.nScale;
    column["nullable"] = c.bNullable;
    column["identity"] = c.bIdentity;
    if (c.bIdentity) {
        column["seed"] = JsonInteger(U8(c.strSeed));
        column["increment"] = JsonInteger(U8(c.strIncrement));
    }
    return column;
}

JsonDocument TableJson(const STTableSummary& t) {
    JsonDocument table = JsonDocument::object();
    table["schema"] = U8(t.strSchema);
    table["name"] = U8(t.strName);
    table["id"] = t.nId;
    table["type"] = U8(t.strType);
    table["columns"] = JsonDocument::array();
    for (const auto& c : t.columns) table["columns"].push_back(ColumnJson(c));
    table["catalog_rows"] = t.nCatalogRows;
    table["decoded_rows"] = JsonOrNull(t.nDecodedRows);
    table["compressed"] = !t.strCompression.empty();
    if (!t.strCompression.empty()) table["compression"] = t.strCompression;
    table["undecoded_values"] = t.nUndecodedValues;
    table["unreadable_values"] = t.nUnreadableValues;
    table["checksum_failed_pages"] = t.nChecksumFailedPages;
    table["rows_from_failed_pages"] = t.nRowsFromFailedPages;
    table["pages_found_by_header"] = t.nPagesFoundByHeader;
    if (t.bDeletedScanned) {
        table["deleted_rows"] = {{"ghost", t.nDeletedGhost},
                                 {"freed_slot", t.nDeletedFreedSlot},
                                 {"freed_page", t.nDeletedFreedPage},
                                 {"same_as_live", t.nDeletedSameAsLive}};
        table["dropped"] = t.bDropped;
        if (t.bDropped && !t.strLayoutOf.empty()) table["layout_of"] = U8(t.strLayoutOf);
        if (t.bDropped && t.strLayoutOf.empty()) table["inferred_columns"] = U8(t.strInferredColumns);
    }
    table["damage"] = DamageJson(t);
    return table;
}

JsonDocument TextList(const std::vector<std::u16string>& texts) {
    JsonDocument list = JsonDocument::array();
    for (const auto& text : texts) list.push_back(U8(text));
    return list;
}

JsonDocument ForeignKeyJson(const STForeignKeySummary& k) {
    JsonDocument key = JsonDocument::object();
    key["schema"] = U8(k.strSchema);
    key["name"] = U8(k.strName);
    key["id"] = k.nId;
    key["table"] = U8(k.strTable);
    key["columns"] = TextList(k.columns);
    key["referenced_schema"] = U8(k.strReferencedSchema);
    key["referenced_table"] = U8(k.strReferencedTable);
    key["referenced_columns"] = TextList(k.referencedColumns);
    key["key_index"] = k.strKeyIndex.empty() ? JsonDocument(nullptr) : JsonDocument(U8(k.strKeyIndex));
    key["on_delete"] = JsonOrNull(k.strOnDelete);
    key["on_update"] = JsonOrNull(k.strOnUpdate);
    key["not_trusted"] = k.bNotTrusted;
    key["disabled"] = k.bDisabled;
    key["not_for_replication"] = JsonOrNull(k.bNotForReplication);
    key["system_named"] = k.bSystemNamed;
    return key;
}

JsonDocument IndexJson(const STIndexSummary& i) {
    JsonDocument index = JsonDocument::object();
    index["schema"] = U8(i.strSchema);
    index["table"] = U8(i.strTable);
    index["name"] = U8(i.strName);
    index["id"] = i.nId;
    index["type"] = IndexTypeName(i);
    index["unique"] = i.bUnique;
    index["primary_key"] = i.bPrimaryKey;
    index["unique_constraint"] = i.bUniqueConstraint;
    index["constraint_system_named"] = JsonOrNull(i.bConstraintSystemNamed);
    index["fill_factor"] = i.nFillFactor;
    index["keys"] = JsonDocument::array();
    for (const auto& k : i.keys) index["keys"].push_back({{"column", U8(k.strColumn)}, {"desc", k.bDescending}});
    index["included"] = TextList(i.included);
    return index;
}

JsonDocument UserTypeJson(const STUserTypeSummary& u, bool format2000) {
    JsonDocument type = JsonDocument::object();
    type["schema"] = U8(u.strSchema);
    type["name"] = U8(u.strName);
    type["id"] = u.nId;
    type["base_type"] = GetStorageTypeName(u.nType);
    type["xtype"] = u.nType;
    type["length"] = u.nLength;
    type["prec"] = u.nPrecision;
    type["scale"] = u.nScale;
    type["nullable"] = u.bNullable;
    // A 2000 type belongs to a user, a 2005 type to a schema.
    type[format2000 ? "owner_id" : "schema_id"] = u.nOwnerId;
    type["collation"] = JsonOrNull(GetCollationName(u.nCollationId));
    type["collation_id"] = u.nCollationId;
    type["default_id"] = u.nDefaultId;
    type["rule_id"] = u.nRuleId;
    return type;
}

JsonDocument CatalogDamageJson(const STCatalogTableDamage& c) {
    JsonDocument damage = JsonDocument::object();
    damage["name"] = c.strName;
    damage["pages_listed"] = c.nPagesListed;
    damage["pages_read"] = c.nPagesRead;
    damage["pages_unreadable"] = c.nPagesUnreadable;
    damage["pages_not_data"] = c.nPagesNotData;
    damage["pages_foreign"] = c.nPagesForeign;
    damage["pages_past_end"] = c.nPagesPastEnd;
    damage["rows_decoded"] = c.nRowsDecoded;
    damage["records_rejected"] = c.nRecordsRejected;
    damage["pages_partly_damaged"] = c.nPagesPartlyDamaged;
    damage["records_damaged"] = c.nRecordsHit;
    damage["fallbacks"] = c.fallbacks;
    return damage;
}

namespace {

JsonDocument SourceJson(const STSourceSummary& src) {
    JsonDocument files = JsonDocument::array();
    for (const STSourceFileSummary& f : src.files) {
        JsonDocument file = {{"file_id", f.nFileId},
                             {"logical_name", f.strLogicalName},
                             {"listed_path", f.strListedPath},
                             {"path", f.bMissing ? JsonDocument(nullptr) : JsonDocument(f.strPath)},
                             {"pages", f.nPages},
                             {"missing", f.bMissing}};
        if (f.bMissing) file["problem"] = f.strProblem;
        files.push_back(file);
    }
    JsonDocument source = {{"kind", src.strKind}, {"files", files}};
    if (src.strKind == "backup") {
        source["backup_files"] = src.backupFiles;
        source["backup_set"] = src.nBackupSet;
        source["backup_kind"] = src.strBackupKind;
        source["based_on_set"] = src.nBaseSet ? JsonDocument(src.nBaseSet) : JsonDocument(nullptr);
        source["database"] = src.strDatabase;
        source["server"] = src.strServer;
        source["start"] = src.strStart;
        source["finish"] = src.strFinish;
        source["database_files"] = DatabaseFilesJson(src.listedFiles);
    }
    return source;
}

}  // namespace

JsonDocument DatabaseFilesJson(const std::vector<STSourceListedFile>& files) {
    JsonDocument list = JsonDocument::array();
    for (const STSourceListedFile& f : files)
        list.push_back({{"file_id", f.nFileId},
                        {"logical_name", f.strLogicalName},
                        {"physical_name", f.strPhysicalName},
                        {"type", f.bLog ? "log" : "data"}});
    return list;
}

std::string DatabaseFileLine(const STSourceListedFile& f) {
    return "database file " + std::to_string(f.nFileId) + " (" + (f.bLog ? "log" : "data") + "): " + f.strLogicalName +
           " = " + f.strPhysicalName;
}

std::string FormatSourceText(const STSourceSummary& src) {
    if (src.strKind != "backup") return {};
    std::ostringstream out;
    out << "Source: backup set " << src.nBackupSet << " (" << src.strBackupKind << ")";
    if (src.nBaseSet) out << " laid over full backup set " << src.nBaseSet;
    out << " of database " << src.strDatabase << " on server " << src.strServer << ", started " << src.strStart
        << ", finished " << src.strFinish << "\n";
    for (const STSourceListedFile& f : src.listedFiles) out << "  " << DatabaseFileLine(f) << "\n";
    return out.str();
}

std::string FormatSummaryJson(const STRecoverySummary& s) {
    JsonDocument json = JsonDocument::object();
    json["file"] = s.strFile;
    json["source"] = SourceJson(s.source);
    json["format"] = s.strFormat;
    json["format_source"] = s.bFormatFromBootPage ? "boot page" : s.bFormatByTrial ? "readers tried" : "option";
    json["dbi_version"] = JsonOrNull(s.nDbiVersion);
    json["tables"] = JsonDocument::array();
    for (const auto& t : s.tables) json["tables"].push_back(TableJson(t));
    json["foreign_keys"] = JsonDocument::array();
    for (const auto& k : s.foreignKeys) json["foreign_keys"].push_back(ForeignKeyJson(k));
    json["indexes"] = JsonDocument::array();
    for (const auto& i : s.indexes) json["indexes"].push_back(IndexJson(i));
    json["user_types"] = JsonDocument::array();
    for (const auto& u : s.userTypes) json["user_types"].push_back(UserTypeJson(u, s.strFormat == "2000"));
    json["modules"] = JsonDocument::array();
    for (const auto& m : s.modules)
        json["modules"].push_back({{"schema", U8(m.strSchema)},
                                   {"name", U8(m.strName)},
                                   {"type", U8(m.strType)},
                                   {"id", m.nId},
                                   {"parent", m.nParent},
                                   {"text_length", m.nTextLength}});
    json["other_objects"] = JsonDocument::array();
    for (const auto& o : s.otherObjects)
        json["other_objects"].push_back({{"schema", U8(o.strSchema)},
                                         {"name", U8(o.strName)},
                                         {"type", U8(o.strType)},
                                         {"id", o.nId},
                                         {"parent", o.nParent}});
    json["unknown_schemas"] = JsonDocument::array();
    for (int32_t id : s.unknownSchemaIds)
        json["unknown_schemas"].push_back({{"id", id}, {"placeholder", U8(CSqlDataContainer::UnknownSchemaName(id))}});
    json["catalog_damage"] = JsonDocument::array();
    for (const auto& c : s.catalogDamage) json["catalog_damage"].push_back(CatalogDamageJson(c));
    json["module_texts_guessed"] = s.guessedTextModules;
    json["unknown_collations"] = s.unknownCollationIds;
    const auto& c = s.counters;
    json["counters"] = {{"tables", c.nTables},   {"records", c.nRecords},   {"views", c.nViews},
                        {"procedures", c.nProcedures}, {"rules", c.nRules}, {"triggers", c.nTriggers},
                        {"defaults", c.nDefaults}, {"functions", c.nFunctions}};
    json["completed"] = s.bCompleted;
    // "complete": nothing was lost or guessed; "losses" says what was, in words.
    const std::vector<std::string> losses = GetLossesAndGuesses(s);
    // A run that failed or was stopped is never complete, whatever it lost before.
    json["complete"] = losses.empty() && s.strError.empty() && !s.bStopped;
    json["losses"] = losses;
    json["stopped"] = s.bStopped;
    auto pathOrNull = [](const std::string& path) { return path.empty() ? JsonDocument(nullptr) : JsonDocument(path); };
    json["output_folder"] = pathOrNull(s.strOutputFolder);
    json["sqlite"] = pathOrNull(s.strSqlitePath);
    json["csv_folder"] = pathOrNull(s.strCsvFolder);
    json["output_notes"] = s.outputNotes;
    json["error"] = pathOrNull(s.strError);
    return DumpJson(json);
}

void NoteWreckedPages(const std::string& path, STRecoverySummary* summary, bool (*stopped)()) {
    ferrox::CPageReader reader;
    if (!reader.Open(ferrox::Utf8ToUtf16(path))) return;
    const bool several = reader.GetFileIds().size() > 1;
    for (uint16_t file : reader.GetFileIds()) {
        uint32_t last = 0;
        const uint32_t cut = ferrox::CountAllocatedPastEnd(reader, file, &last);
        if (cut == 0) continue;
        const std::string which = several ? "file " + std::to_string(file) : "the file";
        summary->fileFallbacks.push_back(which + " is cut short: it ends at page " +
                                         std::to_string(reader.GetPageCount(file)) + ", but the allocation maps mark " +
                                         std::to_string(cut) + " pages past its end in use (up to page " +
                                         std::to_string(last) + "); what they held is lost");
    }
    if (const auto census = ferrox::CHeaderCensus::Find(ferrox::Utf8ToUtf16(path)))
        for (uint16_t file : reader.GetFileIds())
            for (const ferrox::STStripe& s : census->GetStripes(file)) {
                const uint32_t pages = reader.GetPageCount(file);
                const uint32_t hit = pages > s.nResidue ? (pages - s.nResidue + s.nPeriod - 1) / s.nPeriod : 0;
                summary->fileFallbacks.push_back(
                    std::string(several ? "file " + std::to_string(file) : "the file") + " holds a stripe of damaged bytes: bytes " +
                    std::to_string(s.nStart) + " to " + std::to_string(s.nEnd - 1) + " of every " +
                    Ordinal(s.nPeriod) + " page from page " + std::to_string(s.nResidue) + " (" +
                    std::to_string(hit) + " pages), as ransomware that encrypts part of a file leaves it; those pages "
                    "were read around it, and what it took is named at the tables that lost it");
            }
    const std::vector<ferrox::STPageId> wrecked = ferrox::FindWreckedPages(reader, ferrox::Utf8ToUtf16(path), stopped);
    if (wrecked.empty()) return;
    std::string list;
    for (size_t i = 0; i < wrecked.size() && i < 20; ++i) list += (i ? ", " : "") + ferrox::PageNumberText(wrecked[i]);
    if (wrecked.size() > 20) list += ", ...";
    summary->fileFallbacks.push_back(std::to_string(wrecked.size()) +
                                     " pages that the allocation maps mark in use are zeroed or overwritten "
                                     "(pages " + list + "); what they held is lost");
}


}  // namespace tarnwick
