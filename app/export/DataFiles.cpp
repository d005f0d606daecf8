// commit.bat and the bulk-copy data files.
#include <cstring>
#include <optional>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "conversion/DataConversion.h"
#include "conversion/StorageType.h"
#include "export/SavingState.h"
#include "export/ScriptText.h"
#include "export/SqlScriptManager.h"
#include "records/RecordStoreFormat.h"
#include "util/FileSwift.h"

using namespace tarnwick;

namespace {

constexpr char kCommitHead[] =
    "@echo off\r\n"
    "\r\n"
    "if x\"%1\" == x\"\" Goto Usage\r\n"
    "if x\"%2\" == x\"\" Goto Usage\r\n"
    "if x\"%3\" == x\"\" Goto Usage\r\n"
    "if x\"%4\" == x\"\" Goto Usage\r\n"
    "\r\n"
    "osql -S %1 -d %2 -U %3 -P %4 -i DefRule.sql\r\n"
    "osql -S %1 -d %2 -U %3 -P %4 -i Types.sql\r\n"
    "osql -S %1 -d %2 -U %3 -P %4 -i Schema.sql\r\n";

constexpr char kCommitTail[] =
    "osql -S %1 -d %2 -U %3 -P %4 -i Constraints.sql\r\n"
    "osql -S %1 -d %2 -U %3 -P %4 -i Objects.sql\r\n"
    "osql -S %1 -d %2 -U %3 -P %4 -i Indexes.sql\r\n"
    "osql -S %1 -d %2 -U %3 -P %4 -i FKeys.sql\r\n"
    "echo   Saving Done.....\r\n"
    "\r\n"
    "Goto Exit\r\n"
    "\r\n"
    ":Usage\r\n"
    "echo Usage\r\n"
    "echo   commit.bat Server_Name Database_Name User_Name Password\r\n"
    "cmd /K\r\n"
    "Exit\r\n"
    "\r\n"
    ":Exit";

static_assert(sizeof kCommitHead - 1 == 259 && sizeof kCommitTail - 1 == 327);

// Terminator characters for tables whose values hold tabs or line breaks: printable ASCII
// that needs no escaping for bcp (no backslash) or cmd.exe inside double quotes (no "%").
constexpr char16_t kTerminatorCandidates[] = u"|~^`#@$!*+=;:";

const uint8_t kBom[2] = {0xFF, 0xFE};

bool SideFileKind(uint8_t type, CDataConversion::ESideFileKind& kind) {
    using namespace tarnwick::xtype;
    switch (type) {
    case kText: case kVarChar: kind = CDataConversion::ESideFileKind::kAnsi; return true;
    // xml is binary XML: decoded whole, never streamed as text.
    case kNText: case kNVarChar: kind = CDataConversion::ESideFileKind::kUtf16; return true;
    case kVarBinary: case kImage: case kClrType: kind = CDataConversion::ESideFileKind::kHex; return true;
    default: return false;
    }
}

}  // namespace

std::u16string CSqlScriptManager::GetNotNullFiller(uint8_t type) {
    switch (type) {
    case 35: case 99: case 167: case 175: case 231: case 239: return u" ";
    // The 2008 date and time types take no number: the filler is the first day or midnight.
    case 40: return u"1900-01-01";
    case 41: return u"00:00:00";
    case 42: return u"1900-01-01 00:00:00";
    case 43: return u"1900-01-01 00:00:00 +00:00";
    default: return u"0";
    }
}

STTerminators CSqlScriptManager::GetTerminators(const CSqlTable* table) const {
    const auto it = m_terminators.find(table);
    return it == m_terminators.end() ? STTerminators{} : it->second;
}

bool CSqlScriptManager::WriteCommitScript(CSqlDataContainer* container) { return WriteCommitFile(container, true); }

bool CSqlScriptManager::WriteCommitFile(CSqlDataContainer* container, bool honourStop) {
    if (!container) return false;
    const std::u16string path = OutputPath(container, u"commit.bat");
    CFileInputOutput::Create(path);
    CFileInputOutput::Write(path, kCommitHead, sizeof kCommitHead - 1, CFileInputOutput::kFlagRaw);
    std::u16string lines;
    for (const names::STExportTable& entry : names::BuildExportPlan(container)) {
        if (honourStop && IsSavingStopped()) return false;
        // The password arrives as %4 when the batch file runs; it is never written anywhere.
        // The schema is named for dbo too, so nothing depends on the login's default schema.
        lines += u"bcp \"%2." + names::BatchArgument(entry.QualifiedName()) + u"\" in \"" +
                 names::BatchArgument(entry.strFileName) + u"\" -w -q -E -k";
        const STTerminators terminators = GetTerminators(entry.pTable);
        if (!terminators.IsDefault())
            lines += u" -t \"" + terminators.strField + u"\" -r \"" +
                     terminators.strRow.substr(0, terminators.strRow.size() - 2) + u"\\r\\n\"";
        lines += u" -S%1 -U%3 -P%4\r\n";
    }
    const std::string narrow = ferrox::CAnsiCodePage::Narrow(lines);
    CFileInputOutput::Write(path, narrow.data(), narrow.size(), CFileInputOutput::kFlagRaw);
    CFileInputOutput::Write(path, kCommitTail, sizeof kCommitTail - 1, CFileInputOutput::kFlagRaw);
    return true;
}

bool CSqlScriptManager::WriteDataFiles(CSqlDataContainer* container) {
    if (!container) return false;
    m_pContainer = container;
    bool stopped = false;
    for (const names::STExportTable& entry : names::BuildExportPlan(container)) {
        if (IsSavingStopped()) {
            stopped = true;
            break;
        }
        const std::u16string path = OutputPath(container, entry.strFileName);
        CFileInputOutput::Create(path);
        CFileInputOutput::Write(path, kBom, sizeof kBom, CFileInputOutput::kFlagRaw);
        WriteTableData(entry.pTable, path);
    }
    // commit.bat was written before the data; tables that needed other terminators are
    // only known now.
    if (!m_terminators.empty()) WriteCommitFile(container, false);
    return !stopped;
}

bool CSqlScriptManager::WriteTableData(CSqlTable* table, const std::u16string& dataFilePath) {
    if (!table) return false;
    std::vector<bool> seen(128, false);
    bool conflict = false;
    const bool ok = WriteTableRows(table, dataFilePath, STTerminators{}, &seen, &conflict);
    if (!conflict || IsSavingStopped()) return ok;
    STTerminators chosen;
    std::u16string free;
    for (const char16_t* c = kTerminatorCandidates; *c; ++c)
        if (!seen[*c]) free += *c;
    // With every candidate in use the tab form is kept: no better pair exists.
    if (free.size() < 2) return ok;
    chosen.strField = free.substr(0, 1);
    chosen.strRow = free.substr(1, 1) + u"\r\n";
    CFileInputOutput::Create(dataFilePath);
    CFileInputOutput::Write(dataFilePath, kBom, sizeof kBom, CFileInputOutput::kFlagRaw);
    m_terminators[table] = chosen;
    return WriteTableRows(table, dataFilePath, chosen, nullptr, nullptr);
}

bool CSqlScriptManager::WriteTableRows(CSqlTable* table, const std::u16string& dataFilePath,
                                       const STTerminators& terminators, std::vector<bool>* seen, bool* conflict) {
    using namespace tarnwick::xtype;
    table->ResetUndecodedValues();
    CFileSwift in;
    if (!in.Open(table->m_strRecordStorePath)) return false;
    CFileAppender out;
    if (!out.Open(dataFilePath, false)) return false;
    std::vector<CSqlColumn*> columns;
    if (table->m_pColumnList)
        for (CSqlColumn* column = table->m_pColumnList->m_pHead; column; column = column->m_pNext)
            columns.push_back(column);
    if (columns.empty()) return out.Close();
    // 8-bit text is kept in the code page of each column's collation.
    std::vector<uint32_t> codePages;
    for (const CSqlColumn* column : columns) codePages.push_back(m_pContainer ? m_pContainer->CodePageOf(column->GetCollationId()) : 0);

    // Which ASCII characters the values hold, in a plain array while the rows are written
    // (every character of every value passes here); handed to *seen and *conflict at the end.
    struct STSeenCharacters {
        std::vector<bool>* pSeen;
        bool* pConflict;
        bool bSeen[128] = {};
        ~STSeenCharacters() {
            if (!pSeen) return;
            for (size_t c = 0; c < 128 && c < pSeen->size(); ++c)
                if (bSeen[c]) (*pSeen)[c] = true;
            if (pConflict && (bSeen[u'\t'] || bSeen[u'\r'] || bSeen[u'\n'])) *pConflict = true;
        }
    } characters{seen, conflict};
    auto emitValue = [&](std::u16string_view text) {
        if (seen)
            for (char16_t c : text)
                if (c < 128) characters.bSeen[c] = true;
        out.AppendText(text);
    };
    static constexpr char16_t kEmptyString[1] = {u'\0'};  // bcp's mark of a present empty value
    std::vector<uint8_t> payload;
    for (;;) {
        // A table of millions of rows takes long to write: a stop ends it after the row.
        if (IsSavingStopped()) return out.Close();
        for (size_t i = 0; i < columns.size(); ++i) {
            const CSqlColumn* column = columns[i];
            uint8_t word[2];
            if (in.Read(word, 2) != 2) return out.Close();
            const uint16_t lengthWord = static_cast<uint16_t>(word[0] | word[1] << 8);
            const uint16_t count = ferrox::store::PayloadSize(lengthWord);
            const bool sideFile = ferrox::store::IsSideFile(lengthWord);
            payload.resize(count);
            // A payload cut short by the end of the file ends the data like a missing word.
            if (count > 0 && in.Read(payload.data(), count) != count) return out.Close();
            const uint8_t type = column->GetDataType();
            const bool notNull = (column->GetTypeState() & 1) != 0;
            if (type == kBit && count > 0)
                payload[0] = column->GetBitPos() < 8 ? static_cast<uint8_t>(payload[0] & (1u << column->GetBitPos())) : 0;

            bool present = false;  // something, possibly the empty-string mark, was written
            CDataConversion::ESideFileKind kind;
            if (type == kTimestamp || column->IsComputed()) {
                present = true;  // the server assigns a new value for an empty field, and computes a computed one
            } else if (count == 0) {
                if (ferrox::store::IsEmptyValue(lengthWord) && CanBeEmpty(type)) {
                    emitValue(std::u16string_view(kEmptyString, 1));
                    present = true;
                }
            } else if (sideFile && SideFileKind(type, kind)) {
                size_t produced = 0;
                const bool opened = CDataConversion::StreamSideFile(
                    CDataConversion::SideFilePath(payload.data(), count), kind,
                    [&](std::u16string_view piece) {
                        produced += piece.size();
                        emitValue(piece);
                    },
                    1 << 20, codePages[i]);
                if (opened && produced == 0) emitValue(std::u16string_view(kEmptyString, 1));
                present = opened;
            } else {
                std::optional<std::u16string> xml;
                if (type == kXml) {
                    xml = CDataConversion::DecodeXml(payload.data(), count, sideFile);
                    if (!xml) table->AddUndecodedValue();
                }
                const std::u16string text =
                    type == kXml ? xml.value_or(std::u16string())
                                 : ConvertValue(payload.data(), type, count, column->GetScale(), sideFile, codePages[i]);
                if (!text.empty()) {
                    emitValue(text);
                    present = true;
                } else if (CanBeEmpty(type) && !(type == kXml && !xml)) {
                    emitValue(std::u16string_view(kEmptyString, 1));
                    present = true;
                }
            }
            // NULL, or a damaged value with no text: a NOT NULL column takes the filler.
            if (!present && notNull) out.AppendText(GetNotNullFiller(type));
            if (i + 1 < columns.size()) out.AppendText(terminators.strField);
        }
        out.AppendText(terminators.strRow);
    }
}
