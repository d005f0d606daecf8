#include "export/DeletedRowsExport.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "catalog/SqlDataContainer.h"
#include "export/ExportNames.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"
#include "platform/TextCodec.h"
#include "util/FileInputOutput.h"

namespace {

constexpr uint8_t kVarChar = 167;
std::atomic<bool> g_bExported{true};

bool HasRows(const CSqlObject* object) {
    const auto* table = dynamic_cast<const CSqlTable*>(object);
    return table && g_bExported.load() && !dynamic_cast<const CDeletedRowsTable*>(object) &&
           (tarnwick::names::IsExportedTable(object) || table->GetDeletedRows().bDropped) &&
           table->GetDeletedRows().GetTotal() > 0 && !table->GetDeletedRows().strStorePath.empty();
}

void CopyColumn(const CSqlColumn& from, CSqlColumn* to) {
    to->SetColName(from.GetColName());
    to->SetColObjId(from.GetColObjId());
    to->SetDataType(from.GetDataType());
    // A user type would need Types.sql; the base type takes the same values.
    to->SetUserDataType(from.GetDataType());
    to->SetTypeState(static_cast<uint8_t>(from.GetTypeState() & ~1u));  // NULL-able
    to->SetLength(from.GetLength());
    to->SetPrecision(from.GetPrecision());
    to->SetScale(from.GetScale());
    to->SetColId(from.GetColId());
    to->SetXOffset(from.GetXOffset());
    to->SetBitPos(from.GetBitPos());
    to->SetColOrder(from.GetColOrder());
    to->SetPhysicalColId(from.GetPhysicalColId());
    to->SetCollationId(from.GetCollationId());
    to->SetComputed(from.IsComputed());
    to->SetComputedText(from.GetComputedText());
}

std::string Count(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

CDeletedRowsTable::CDeletedRowsTable(const CSqlTable& source, bool filedUnderSource)
    : m_source(source), m_bFiledUnderSource(filedUnderSource) {
    const std::u16string name = source.GetName().empty() ? u"Rec_Table" : source.GetName();
    SetName(name + kNameSuffix);
    SetId(source.GetId());
    SetObjType(u"U ");
    SetOwnerId(source.GetOwnerId());
    SetOwnerName(source.GetOwnerName());
    SetRecords(source.GetDeletedRows().GetTotal());
    m_strRecordStorePath = source.GetDeletedRows().strStorePath;
    uint32_t lastId = 0;
    for (const CSqlColumn* c = source.m_pColumnList ? source.m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext) {
        auto* column = new CSqlColumn;
        CopyColumn(*c, column);
        lastId = std::max(lastId, c->GetColId());
        AddTail(m_pColumnList, column);
    }
    auto* from = new CSqlColumn;
    from->SetColName(kSourceColumn);
    from->SetDataType(kVarChar);
    from->SetUserDataType(kVarChar);
    from->SetLength(kDeletedSourceWidth);
    from->SetColId(lastId + 1);
    AddTail(m_pColumnList, from);
}

std::vector<std::unique_ptr<CDeletedRowsTable>> BuildDeletedRowsTables(const CSqlDataContainer& container,
                                                                       bool filedUnderSource) {
    std::vector<std::unique_ptr<CDeletedRowsTable>> tables;
    for (const CSqlObject* o = container.m_pObjectList ? container.m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (HasRows(o))
            tables.push_back(std::make_unique<CDeletedRowsTable>(*static_cast<const CSqlTable*>(o), filedUnderSource));
    return tables;
}

void SetDeletedRowsExported(bool exported) { g_bExported = exported; }
bool AreDeletedRowsExported() { return g_bExported.load(); }

bool HasDeletedRows(const CSqlDataContainer& container) {
    for (const CSqlObject* o = container.m_pObjectList ? container.m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (HasRows(o)) return true;
    return false;
}

CDeletedRowsInContainer::CDeletedRowsInContainer(CSqlDataContainer* container) : m_pContainer(container) {
    if (!container || !container->m_pObjectList) return;
    m_tables = BuildDeletedRowsTables(*container, false);
    m_pOldTail = container->m_pObjectList->m_pTail;
    for (const auto& table : m_tables) AddTail(container->m_pObjectList, table.get());
}

CDeletedRowsInContainer::~CDeletedRowsInContainer() {
    if (m_tables.empty()) return;
    // The list gives back what it was lent: it must never delete these tables.
    CSqlList<CSqlObject>* list = m_pContainer->m_pObjectList;
    if (m_pOldTail) {
        m_pOldTail->m_pNext = nullptr;
        list->m_pTail = m_pOldTail;
    } else {
        list->m_pHead = list->m_pTail = nullptr;
    }
}

std::vector<std::string> DescribeDeletedRows(const CSqlDataContainer& container) {
    std::vector<std::string> lines;
    for (const CSqlObject* o = container.m_pObjectList ? container.m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext) {
        const auto* table = dynamic_cast<const CSqlTable*>(o);
        if (!table || dynamic_cast<const CDeletedRowsTable*>(o)) continue;
        const STDeletedRows& rows = table->GetDeletedRows();
        if (!(tarnwick::names::IsExportedTable(o) || rows.bDropped) || (rows.GetTotal() == 0 && rows.nSameAsLive == 0))
            continue;
        std::string line = ferrox::Utf16ToUtf8(tarnwick::names::Qualified(o, table->GetName())) + ": " +
                           Count(rows.GetTotal(), "deleted row", "deleted rows") + " (" +
                           Count(rows.nGhost, "ghost record", "ghost records") + ", " +
                           Count(rows.nFreedSlot, "freed slot", "freed slots") + ", " +
                           std::to_string(rows.nFreedPage) + " from freed pages)";
        if (rows.nSameAsLive) line += "; " + Count(rows.nSameAsLive, "copy", "copies") + " of live rows left out";
        if (rows.bDropped && !rows.strLayoutOf.empty())
            line += "; a dropped table: its freed pages hold rows of the layout of " + ferrox::Utf16ToUtf8(rows.strLayoutOf);
        else if (rows.bDropped)
            line += "; a dropped table: no table has the layout of its freed pages' rows, read under columns inferred "
                    "from them: " + rows.strInferredColumns;
        lines.push_back(line);
    }
    return lines;
}

bool WriteDeletedRowsFolder(CSqlDataContainer* container, const std::u16string& outputFolder, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!container || !HasDeletedRows(*container)) return true;
    const std::u16string folder = outputFolder + u"/" + kDeletedRowsFolder;
    errno = 0;
    if (::mkdir(ferrox::Utf16ToUtf8(folder).c_str(), 0755) != 0 && errno != EEXIST)
        return fail("cannot write " + ferrox::Utf16ToUtf8(folder) + ": " + std::strerror(errno));

    // A container of its own: the scripts of the folder name these tables and nothing else.
    CSqlDataContainer deleted;
    deleted.m_strFilePath = container->m_strFilePath;
    deleted.m_nDefaultCollationId = container->m_nDefaultCollationId;
    deleted.m_strDestinationFolder = folder;
    std::vector<std::unique_ptr<CDeletedRowsTable>> tables = BuildDeletedRowsTables(*container, true);
    for (const auto& table : tables) AddTail(deleted.m_pObjectList, table.get());
    struct STRelease {
        CSqlDataContainer& container;
        ~STRelease() { container.m_pObjectList->m_pHead = container.m_pObjectList->m_pTail = nullptr; }
    } release{deleted};

    CSqlScriptManager manager;
    manager.SetTablesOnly(true);
    const bool written = manager.WriteSchemaScript(&deleted) && manager.WriteCommitScript(&deleted) &&
                         manager.WriteDataFiles(&deleted);
    if (IsSavingStopped()) return fail("saving was stopped");
    if (!written || !manager.GetOutcome().strFailedPath.empty())
        return fail("cannot write " + ferrox::Utf16ToUtf8(manager.GetOutcome().strFailedPath) + ": " +
                    manager.GetOutcome().strReason);
    std::string report = "Deleted rows of " + ferrox::Utf16ToUtf8(container->m_strFilePath) +
                         " that the file still holds, by table and source.\n"
                         "commit.bat and commit.sh create each table as [schema].[NAME_deleted] and load its rows;\n"
                         "recovered_from says where a row was found.\n\n";
    for (const std::string& line : DescribeDeletedRows(*container)) report += line + "\n";
    const std::u16string reportPath = folder + u"/Report.txt";
    errno = 0;
    if (!CFileInputOutput::Create(reportPath) ||
        !CFileInputOutput::Write(reportPath, report.data(), report.size(), CFileInputOutput::kFlagRaw))
        return fail("cannot write " + ferrox::Utf16ToUtf8(reportPath) + ": " + std::strerror(errno ? errno : EIO));
    return true;
}
