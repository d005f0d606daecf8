#include "api/Interface2K.h"

#include <memory>

#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "catalog/DatabaseFiles.h"
#include "catalog/SqlTable.h"
#include "catalog/UndecodedTypes.h"
#include "catalog2000/SqlTableParser.h"
#include "catalog2005/SqlTableParser2005.h"
#include "catalog2008/SqlTableParser2008.h"
#include "pages/BootPage.h"
#include "pages/HeaderCensus.h"
#include "records/DataPageParser.h"
#include "records/DeletedRowScanner.h"
#include "records/SqlIAMPageParser.h"
#include "salvage/LostCatalogRows.h"
#include "workarea/FileManager.h"

namespace ferrox {
std::atomic<bool> g_bStopParsing{false};
std::atomic<bool> g_bFileVersion2005{false};
std::atomic<bool> g_bFileVersion2008{false};
std::atomic<bool> g_bRecoverDeletedRows{false};
std::atomic<bool> g_bKeepPartialValues{false};
}  // namespace ferrox

namespace {
// Set by PrepareRun, taken by the next ParseFile or FindDeletedRows: that run then keeps a stop
// raised since.
std::atomic<bool> g_bRunPrepared{false};
}  // namespace

using namespace ferrox;

void SendProgressRange(CSqlDataContainer* container, uint32_t n) {
    // The progress message carries the upper bound in 16 bits.
    if (container && container->m_pProgressWnd)
        container->m_pProgressWnd->SetRange(0, static_cast<int32_t>(n % 65536));
}

void SendProgressPos(CSqlDataContainer* container, int32_t pos) {
    if (container && container->m_pProgressWnd) container->m_pProgressWnd->SetPos(pos);
}

namespace {

bool ParseCatalog(CSqlDataContainer* container) {
    if (IsFormat2008()) {
        CSqlTableParser2008 parser;
        return parser.ParseCatalog(container);
    }
    if (IsFormat2005()) {
        CSqlTableParser2005 parser;
        return parser.ParseCatalog(container);
    }
    CSqlTableParser parser;
    return parser.ParseCatalog(container);
}

bool IsUserTable(CSqlObject* object) {
    return dynamic_cast<CSqlTable*>(object) && object->GetObjType() == u"U ";
}

void ResetCounters() {
    CPregressStatus::SetState(0);
    CPregressStatus::SetRecordsCount(0);
    CPregressStatus::SetPagesToRead(0);
    CPregressStatus::SetPagesRead(0);
}

// A stop raised before this run was prepared belongs to an earlier one.
void BeginRun() {
    if (!g_bRunPrepared.exchange(false)) g_bStopParsing.store(false, std::memory_order_relaxed);
    CWorkFileFailure::Clear();
}

// Hands the run's work file failure to the container however the run returns.
bool EndRun(CSqlDataContainer* container, bool ran) {
    if (!container) return false;
    container->m_strWorkFolderError = CWorkFileFailure::GetMessage();
    return ran && container->m_strWorkFolderError.empty();
}

bool ParseOnce(CSqlDataContainer* container) {
    // The secondary files the primary file lists join it before anything else is read, so that
    // the catalog readers see every file.
    ferrox::AssembleDataFiles(container);
    const STBootPage boot = ReadBootPage(container->m_strFilePath);
    container->m_nDefaultCollationId = boot.nCollationId;
    container->m_nDbiVersion = boot.bReadable ? boot.nDbiVersion : 0;
    if (!ParseCatalog(container)) return false;
    if (IsStopRequested()) return false;
    ferrox::salvage::NameTablesBesideLostColumnRows(container);
    SetAsideUndecodedTypes(container);
    CPregressStatus::SetState(1);

    // Every table's allocation map first: their pages together are the data phase's work, so
    // a GUI can show pages read of pages to read from the first row on.
    int64_t pagesToRead = 0;
    for (CSqlObject* object = container->m_pObjectList->m_pHead; object; object = object->m_pNext) {
        if (!IsUserTable(object)) continue;
        auto* table = static_cast<CSqlTable*>(object);
        if (IsStopRequested()) return false;
        if (!table->HasRowsInPages()) continue;
        CSqlIAMPageParser().ReadIAMPages(table, container->m_strFilePath);
        pagesToRead += static_cast<int64_t>(table->GetPageList().GetSize());
    }
    if (IsStopRequested()) return false;
    CPregressStatus::SetPagesToRead(pagesToRead);

    SendProgressRange(container, static_cast<uint32_t>(container->m_pObjectList->GetItemCount()));
    SendProgressPos(container, 0);
    int32_t position = 0;
    // Deleted rows are looked for only when asked, so a plain recovery reads what it always read.
    std::unique_ptr<CDeletedRowScanner> deleted;
    if (IsRecoveringDeletedRows()) {
        deleted = std::make_unique<CDeletedRowScanner>(container->m_strFilePath);
        if (!deleted->Prepare() && IsStopRequested()) return false;
    }
    for (CSqlObject* object = container->m_pObjectList->m_pHead; object; object = object->m_pNext) {
        if (IsUserTable(object)) {
            auto* table = static_cast<CSqlTable*>(object);
            if (IsStopRequested()) return false;
            table->m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
            // A columnstore is reported, not decoded: its rows are in column segments.
            if (table->HasRowsInPages()) {
                // A stop inside the last table must not read as a data phase run to its end.
                if (!CDataPageParser().ParseDataPages(table, container->m_strFilePath) && IsStopRequested())
                    return false;
                if (deleted && !deleted->ScanTable(table) && IsStopRequested()) return false;
            } else {
                table->SetRecords(0);
            }
        }
        SendProgressPos(container, ++position);
    }
    if (deleted) deleted->FindDroppedTables(container);
    return !IsStopRequested();
}

bool RunParse(CSqlDataContainer* container) {
    if (!container) return false;
    // The page headers every catalog reader that looks for pages by owner needs, taken from the
    // reads of the recovery itself: the file is read once.
    const ferrox::CHeaderCensus::CScope census(container->m_strFilePath);
    const bool ownSource = container->HasOwnPageSource();
    const bool parsed = ParseOnce(container);
    if (IsStopRequested() || ferrox::CHeaderCensus::AnswersHold(container->m_strFilePath)) return parsed;
    // A page read after the catalog would have changed what the catalog readers found (a
    // system table's page far into the file, say): the catalog is read again from the whole
    // census, and the rows with it.
    container->ClearRecovery(!ownSource);
    CWorkFileFailure::Clear();
    ResetCounters();
    return ParseOnce(container) && !IsStopRequested();
}

bool RunDeletedRowSearch(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return false;
    CDeletedRowScanner scanner(container->m_strFilePath);
    bool prepared = false;
    for (CSqlObject* object = container->m_pObjectList->m_pHead; object; object = object->m_pNext) {
        if (!IsUserTable(object)) continue;
        auto* table = static_cast<CSqlTable*>(object);
        if (!table->HasRowsInPages() || table->GetDeletedRows().bScanned || table->m_strRecordStorePath.empty())
            continue;
        if (!prepared && !scanner.Prepare()) return false;
        prepared = true;
        if (!scanner.ScanTable(table) && IsStopRequested()) return false;
    }
    if (prepared) scanner.FindDroppedTables(container);
    return !IsStopRequested();
}

}  // namespace

void CInterface2K::PrepareRun() {
    g_bStopParsing.store(false, std::memory_order_relaxed);
    CWorkFileFailure::Clear();
    ResetCounters();
    g_bRunPrepared.store(true);
}

bool CInterface2K::ParseFile(CSqlDataContainer* container) {
    BeginRun();
    ResetCounters();
    return EndRun(container, RunParse(container));
}

bool CInterface2K::FindDeletedRows(CSqlDataContainer* container) {
    BeginRun();
    return EndRun(container, RunDeletedRowSearch(container));
}

bool CInterface2K::SetStopParsing() {
    g_bStopParsing.store(true, std::memory_order_relaxed);
    return true;
}

void CInterface2K::SetRecoverDeletedRows(bool recover) {
    g_bRecoverDeletedRows.store(recover, std::memory_order_relaxed);
}

void CInterface2K::SetKeepPartialValues(bool keep) {
    g_bKeepPartialValues.store(keep, std::memory_order_relaxed);
}

void CInterface2K::SetFileVersion(bool is2005) {
    g_bFileVersion2008.store(false, std::memory_order_relaxed);
    g_bFileVersion2005.store(is2005, std::memory_order_relaxed);
}

void CInterface2K::SetFileVersion2008() {
    g_bFileVersion2005.store(true, std::memory_order_relaxed);
    g_bFileVersion2008.store(true, std::memory_order_relaxed);
}
