#include "RecoveryLosses.h"

#include <QStringList>
#include <sstream>

#include "RecoverySummary.h"
#include "backup/BackupPageSource.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"

namespace tarnwick {

void CRecoveryLosses::Clear() {
    m_lines.clear();
    m_fileLines.clear();
    m_tableLines.clear();
    m_nTablesLostRows = 0;
    m_strSource.clear();
    m_strHint.clear();
}

namespace {

// The report's lines, the first as a Summary label ("Source:" and a tab); a backup read from
// several files names them.
QString SourcePaneText(const STSourceSummary& source) {
    if (source.strKind == "data files" && source.files.size() < 2) return {};
    std::ostringstream out;
    WriteSourceText(out, source);
    QStringList lines = QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty() && lines.first().startsWith("Source: ")) lines.first().replace(0, 8, "Source:\t");
    if (source.backupFiles.size() > 1) {
        QStringList files;
        for (const std::string& f : source.backupFiles) files << QString::fromStdString(f);
        lines << "Backup files:\t" + files.join(", ");
    }
    return lines.join("\r\n");
}

}  // namespace

void CRecoveryLosses::Collect(const CSqlDataContainer& container, bool scanPages, bool (*stopped)()) {
    Clear();
    STRecoverySummary summary;
    summary.strFile = ferrox::Utf16ToUtf8(container.m_strFilePath);
    CollectRecoverySummary(container, true, &summary);
    if (scanPages) NoteWreckedPages(summary.strFile, &summary, stopped);
    m_lines = GetLossesAndGuesses(summary);
    m_strSource = SourcePaneText(summary.source);
    // One stripe of a striped backup lacks the pages the others hold; nothing in the file says
    // how many stripes there were, so the user is told what to try.
    const auto source = container.GetPageSource();
    if (const auto* backup = dynamic_cast<const ferrox::backup::CBackupPageSource*>(source.get());
        backup && !backup->GetReader().GetLacks().empty() && backup->GetReader().GetNames().size() == 1)
        m_strHint = "Striped:\tif the backup was striped over several files, select them all together: each holds a "
                    "part of its pages";
    // Keyed by the table itself: a damaged catalog may give two tables one id.
    const CSqlObject* head = container.m_pObjectList ? container.m_pObjectList->m_pHead : nullptr;
    for (const CSqlObject* o = head; o; o = o->m_pNext) {
        const auto* table = dynamic_cast<const CSqlTable*>(o);
        if (!table || table->GetObjType() != u"U ") continue;
        const STTableSummary entry = SummariseTable(*table, true);
        std::vector<std::string> lines = GetTableLosses(entry);
        if (lines.empty()) continue;
        if (entry.RowsLost() > 0) ++m_nTablesLostRows;
        m_tableLines[table] = std::move(lines);
    }
    // What the report lists beside the tables' own lines.
    summary.tables.clear();
    m_fileLines = GetLossesAndGuesses(summary);
}

const std::vector<std::string>& CRecoveryLosses::GetTableLines(const CSqlTable* table) const {
    static const std::vector<std::string> kNone;
    const auto it = m_tableLines.find(table);
    return it == m_tableLines.end() ? kNone : it->second;
}

QString CRecoveryLosses::GetStatusLine() const {
    if (IsEmpty()) return {};
    const auto tables = [](int n) { return n == 1 ? QString("1 table") : QString("%1 tables").arg(n); };
    if (m_nTablesLostRows > 0)
        return QString("Recovered with losses: %1 lost rows — see Summary").arg(tables(m_nTablesLostRows));
    if (!m_tableLines.empty())
        return QString("Recovered with losses or guesses in %1 — see Summary").arg(tables(GetTablesWithLosses()));
    return QString("Recovered with losses or guesses of the whole file — see the Summary of Tables");
}

}  // namespace tarnwick
