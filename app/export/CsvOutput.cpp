#include "export/DeletedRowsExport.h"
#include "export/CsvOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportNames.h"
#include "export/PortableValue.h"
#include "export/RecordStoreRows.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"
#include "platform/TextCodec.h"
#include "util/FileInputOutput.h"

namespace {

using namespace tarnwick;
using portable::STValue;
using EKind = STValue::EKind;

// A file written through a buffer that keeps the first error's reason.
class CCsvFile {
public:
    CCsvFile() = default;
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;
    ~CCsvFile() {
        if (m_fd >= 0) ::close(m_fd);
    }

    bool Open(const std::string& path) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd < 0) m_nError = errno;
        return m_fd >= 0;
    }
    void Append(std::string_view bytes) {
        m_buffer.append(bytes);
        if (m_buffer.size() >= kBufferSize) Flush();
    }
    bool Flush() {
        size_t done = 0;
        while (m_nError == 0 && done < m_buffer.size()) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) m_nError = n < 0 ? errno : ENOSPC;
            else done += static_cast<size_t>(n);
        }
        m_buffer.clear();
        return m_nError == 0;
    }
    bool Close() {
        Flush();
        if (m_fd >= 0 && ::close(m_fd) != 0 && m_nError == 0) m_nError = errno;
        m_fd = -1;
        return m_nError == 0;
    }
    bool HasFailed() const { return m_nError != 0; }
    std::string Why() const { return std::strerror(m_nError); }

private:
    static constexpr size_t kBufferSize = 1 << 20;
    int m_fd = -1;
    int m_nError = 0;
    std::string m_buffer;
};

// Removes a file unless it was finished.
class CPartFile {
public:
    explicit CPartFile(std::string path) : m_strPath(std::move(path)) {}
    ~CPartFile() {
        if (!m_bKept) ::unlink(m_strPath.c_str());
    }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;
    void Keep() { m_bKept = true; }

private:
    std::string m_strPath;
    bool m_bKept = false;
};

bool NeedsQuotes(std::string_view text) {
    return text.empty() || text.find_first_of(",\"\r\n") != std::string_view::npos;
}

void AppendQuotedBody(std::string& out, std::string_view text) {
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
}

void AppendField(std::string& out, std::string_view text) {
    if (!NeedsQuotes(text)) {
        out.append(text);
        return;
    }
    out += '"';
    AppendQuotedBody(out, text);
    out += '"';
}

void AppendHex(std::string& out, const std::vector<uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

std::string Shown(const names::STExportTable& entry) { return ferrox::Utf16ToUtf8(entry.QualifiedName()); }

class CTableWriter {
public:
    CTableWriter(CSqlDataContainer* container, std::vector<std::string>& notes)
        : m_pContainer(container), m_notes(notes) {}

    bool Write(const names::STExportTable& entry, const std::string& path, std::string* why);

private:
    // A long value streamed from the long-value file: text always quoted (whether it needs
    // quotes is only known at its end), binary as hexadecimal.
    bool StreamLongValue(const STValue& value);

    CSqlDataContainer* m_pContainer;
    std::vector<std::string>& m_notes;
    CCsvFile m_file;
    std::string m_row;
};

bool CTableWriter::StreamLongValue(const STValue& value) {
    if (!value.pLongValues) return false;
    if (value.eKind == EKind::kBlobFile) {
        if (value.nLongValueSize == 0) {
            m_file.Append("\"\"");
            return true;
        }
        return CDataConversion::StreamLongValue(*value.pLongValues, value.location, CDataConversion::ELongValueKind::kHex,
                                               [&](std::u16string_view piece) {
                                                   m_row.clear();
                                                   for (char16_t c : piece) m_row += static_cast<char>(c);
                                                   m_file.Append(m_row);
                                               });
    }
    m_file.Append("\"");
    // A piece may end inside a surrogate pair; its first half waits for the next piece.
    std::u16string carried;
    const bool opened = CDataConversion::StreamLongValue(
        *value.pLongValues, value.location, value.eLongKind,
        [&](std::u16string_view piece) {
            std::u16string text = carried;
            text.append(piece);
            carried.clear();
            if (!text.empty() && text.back() >= 0xD800 && text.back() < 0xDC00) {
                carried = text.back();
                text.pop_back();
            }
            m_row.clear();
            AppendQuotedBody(m_row, ferrox::Utf16ToUtf8(text));
            m_file.Append(m_row);
        },
        1 << 20, value.nCodePage);
    m_row.clear();
    AppendQuotedBody(m_row, ferrox::Utf16ToUtf8(carried));
    m_row += '"';
    m_file.Append(m_row);
    return opened;
}

bool CTableWriter::Write(const names::STExportTable& entry, const std::string& path, std::string* why) {
    struct STColumn {
        const CSqlColumn* pColumn;
        size_t nStoreIndex;
        uint32_t nCodePage;
    };
    std::vector<STColumn> columns;
    const std::vector<std::u16string> columnNames = names::ColumnNames(entry.pTable);
    m_row.clear();
    size_t index = 0;
    for (const CSqlColumn* c = entry.pTable->m_pColumnList ? entry.pTable->m_pColumnList->m_pHead : nullptr; c;
         c = c->m_pNext, ++index) {
        if (c->IsComputed()) continue;
        if (!columns.empty()) m_row += ',';
        AppendField(m_row, ferrox::Utf16ToUtf8(columnNames[index]));
        columns.push_back({c, index, m_pContainer->CodePageOf(c->GetCollationId())});
    }

    CRecordStoreRows rows;
    std::string unreadable;
    const CRecordStoreRows::EOpen opened = rows.Open(*entry.pTable, &unreadable);
    if (opened == CRecordStoreRows::EOpen::kUnreadable) {
        m_notes.push_back(UnreadableTableNote(Shown(entry), unreadable));
        return true;
    }
    if (!m_file.Open(path)) {
        *why = "cannot create " + path + ": " + m_file.Why();
        return false;
    }
    CPartFile part(path);
    // A table without a column that holds values has no row CSV can show.
    if (!columns.empty()) m_file.Append(m_row + "\r\n");
    entry.pTable->ResetUndecodedValues();
    STValue value;
    while (opened == CRecordStoreRows::EOpen::kOpened && !columns.empty()) {
        if (IsSavingStopped()) {
            *why = "saving was stopped";
            return false;
        }
        if (!rows.Next()) break;
        m_row.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) m_row += ',';
            portable::Convert(rows.Entry(columns[i].nStoreIndex), *columns[i].pColumn, columns[i].nCodePage, rows.LongValues(), value);
            if (value.bUndecoded) entry.pTable->AddUndecodedValue();
            switch (value.eKind) {
            case EKind::kNull: break;
            case EKind::kInteger: case EKind::kReal: m_row += value.strText; break;
            case EKind::kText: AppendField(m_row, value.strText); break;
            case EKind::kBlob:
                if (value.bytes.empty()) m_row += "\"\"";
                else AppendHex(m_row, value.bytes);
                break;
            case EKind::kTextFile: case EKind::kBlobFile: {
                m_file.Append(m_row);
                if (!StreamLongValue(value)) {
                    *why = portable::LongValueName(value) + " of table " + Shown(entry) + " cannot be read";
                    return false;
                }
                m_row.clear();
                break;
            }
            }
        }
        m_row += "\r\n";
        m_file.Append(m_row);
        if (m_file.HasFailed()) break;
    }
    if (rows.GetTrailingBytes() > 0)
        m_notes.push_back("table " + Shown(entry) + ": the last " + std::to_string(rows.GetTrailingBytes()) +
                          " bytes of its record store do not make a whole row and are left out");
    if (!m_file.Close()) {
        *why = "cannot write " + path + ": " + m_file.Why();
        return false;
    }
    const std::string final = path.substr(0, path.size() - 5);  // without ".part"
    if (::rename(path.c_str(), final.c_str()) != 0) {
        *why = "cannot name " + final + ": " + std::strerror(errno);
        return false;
    }
    part.Keep();
    return true;
}

// The file a table's rows go to: its data file's name with .csv for .bcp.
std::u16string CsvName(const names::STExportTable& entry) {
    std::u16string name = entry.strFileName;
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, u".bcp") == 0) name.resize(name.size() - 4);
    return name + u".csv";
}

}  // namespace

bool CCsvOutput::Write(const std::u16string& destination, std::u16string* folder, std::string* error) {
    m_notes.clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!m_pContainer) return fail("no recovered database to write");
    // Deleted rows the recovery found are written as tables NAME_deleted beside the others.
    CDeletedRowsInContainer deletedRows(m_pContainer);
    struct stat st {};
    if (::stat(ferrox::Utf16ToUtf8(destination).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("destination folder does not exist: " + ferrox::Utf16ToUtf8(destination));
    std::u16string created;
    if (!CSqlScriptManager::CreateOutputFolder(destination, m_pContainer->m_strFilePath, &created))
        return fail("cannot create the folder " + ferrox::Utf16ToUtf8(created) + ": " + std::strerror(errno));
    if (folder) *folder = created;
    const std::vector<names::STExportTable> plan = names::BuildExportPlan(m_pContainer);
    size_t finished = 0;
    std::string why;
    try {
        CProgressWindow* progress = m_pContainer->m_pSaveProgressWnd;
        if (progress) progress->SetRange(0, static_cast<int32_t>(plan.size()));
        for (; finished < plan.size(); ++finished) {
            if (progress) progress->SetPos(static_cast<int32_t>(finished));
            if (IsSavingStopped()) {
                why = "saving was stopped";
                break;
            }
            const std::string path = ferrox::Utf16ToUtf8(created + u"/" + CsvName(plan[finished]) + u".part");
            if (!CTableWriter(m_pContainer, m_notes).Write(plan[finished], path, &why)) break;
        }
        if (why.empty() && progress) progress->SetPos(static_cast<int32_t>(plan.size()));
    } catch (const std::exception& e) {
        why = std::string("the CSV files could not be written: ") + e.what();
    } catch (...) {
        why = "the CSV files could not be written";
    }
    if (why.empty()) return true;
    // As the output folder does: a folder that looks whole but is not would be read as the database.
    std::string text = "This folder is incomplete: " + why + ".\n\nWritten completely:\n";
    for (size_t i = 0; i < finished; ++i) text += "  " + ferrox::Utf16ToUtf8(CsvName(plan[i])) + "\n";
    if (finished == 0) text += "  (none)\n";
    text += "\nMissing or incomplete:\n";
    for (size_t i = finished; i < plan.size(); ++i) text += "  " + ferrox::Utf16ToUtf8(CsvName(plan[i])) + "\n";
    const std::u16string marker = created + u"/" + std::u16string(kIncompleteMarker);
    if (CFileInputOutput::Create(marker) &&
        CFileInputOutput::Write(marker, text.data(), text.size(), CFileInputOutput::kFlagRaw))
        why += " (" + ferrox::Utf16ToUtf8(kIncompleteMarker) + " lists what is missing)";
    return fail(why);
}
