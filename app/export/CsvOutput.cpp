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
#include "export/RowChunks.h"
#include "export/SaveMeter.h"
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

// Text kept in memory: a chunk's rows until the chunks before it are written.
struct STTextSink {
    std::string& text;
    void Append(std::string_view bytes) { text.append(bytes); }
};

struct STCsvColumn {
    const CSqlColumn* pColumn;
    size_t nStoreIndex;
    uint32_t nCodePage;
};

// What the conversion of a chunk of rows found beside its text.
struct STCsvChunk {
    std::string text;
    uint64_t nStoreBytes = 0;
    uint64_t nRows = 0;
    uint64_t nUndecoded = 0;
    uint64_t nTrailing = 0;  // bytes after its last whole row: the record store is cut short
    std::string strError;    // why the rows end early, when they do
};

// A long value streamed from the long-value file: text always quoted (whether it needs quotes
// is only known at its end), binary as hexadecimal.
template <class TSink>
bool StreamLongValue(const STValue& value, TSink& out) {
    if (!value.pLongValues) return false;
    std::string part;
    if (value.eKind == EKind::kBlobFile) {
        if (value.nLongValueSize == 0) {
            out.Append("\"\"");
            return true;
        }
        return CDataConversion::StreamLongValue(*value.pLongValues, value.location, CDataConversion::ELongValueKind::kHex,
                                               [&](std::u16string_view piece) {
                                                   part.clear();
                                                   for (char16_t c : piece) part += static_cast<char>(c);
                                                   out.Append(part);
                                               });
    }
    out.Append("\"");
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
            part.clear();
            AppendQuotedBody(part, ferrox::Utf16ToUtf8(text));
            out.Append(part);
        },
        1 << 20, value.nCodePage);
    part.clear();
    AppendQuotedBody(part, ferrox::Utf16ToUtf8(carried));
    part += '"';
    out.Append(part);
    return opened;
}

// Converts the rows of record store bytes [p, end) into out, each row ended by CR LF. Ends at
// the first stop (honoured between rows) or long value that cannot be read, and says so in
// found.strError; bytes after the last whole row are counted, not written.
template <class TSink>
void ConvertCsvRows(const std::vector<STCsvColumn>& columns, size_t storeColumns, const std::string& shown,
                    const uint8_t* p, const uint8_t* end, const CLongValueFile& longValues, TSink& out,
                    STCsvChunk& found) {
    std::string row;
    STValue value;
    ForEachStoreRow(p, end, storeColumns, &found.nTrailing, &found.strError, [&](const std::vector<STStoreEntry>& entries) {
        row.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) row += ',';
            portable::Convert(entries[columns[i].nStoreIndex], *columns[i].pColumn, columns[i].nCodePage, longValues,
                              value);
            if (value.bUndecoded) ++found.nUndecoded;
            switch (value.eKind) {
            case EKind::kNull: break;
            case EKind::kInteger: case EKind::kReal: row += value.strText; break;
            case EKind::kText: AppendField(row, value.strText); break;
            case EKind::kBlob:
                if (value.bytes.empty()) row += "\"\"";
                else AppendHex(row, value.bytes);
                break;
            case EKind::kTextFile: case EKind::kBlobFile: {
                out.Append(row);
                row.clear();
                if (!StreamLongValue(value, out)) {
                    found.strError = portable::LongValueName(value) + " of table " + shown + " cannot be read";
                    return false;
                }
                break;
            }
            }
        }
        row += "\r\n";
        out.Append(row);
        return true;
    });
}

class CTableWriter {
public:
    CTableWriter(CSqlDataContainer* container, std::vector<std::string>& notes, CWorkerPool* pool)
        : m_pContainer(container), m_notes(notes), m_pPool(pool) {}

    bool Write(const names::STExportTable& entry, const std::string& path, std::string* why);

private:
    // The rows of the table after its header; false with *why when they end early.
    bool WriteRows(const names::STExportTable& entry, const std::vector<STCsvColumn>& columns, std::string* why);

    CSqlDataContainer* m_pContainer;
    std::vector<std::string>& m_notes;
    CWorkerPool* m_pPool;
    CCsvFile m_file;
};

bool CTableWriter::WriteRows(const names::STExportTable& entry, const std::vector<STCsvColumn>& columns,
                             std::string* why) {
    const std::u16string& recordStore = entry.pTable->m_strRecordStorePath;
    const size_t storeColumns = StoreColumnCount(*entry.pTable);
    const std::string shown = Shown(entry);
    CRowChunks chunks(recordStore, storeColumns);
    if (!chunks.IsOpen()) {
        *why = "the rows of table " + shown + " cannot be read: " + std::strerror(chunks.GetError());
        return false;
    }
    // One descriptor for the table's long values where this thread converts, read in row order.
    CLongValueFile longValues;
    longValues.SetRecordStore(recordStore);
    uint64_t trailing = 0;
    auto take = [&](const STCsvChunk& chunk, uint64_t written) {
        for (uint64_t i = 0; i < chunk.nUndecoded; ++i) entry.pTable->AddUndecodedValue();
        trailing += chunk.nTrailing;
        g_saveMeter.Add(chunk.nStoreBytes, chunk.nRows, written);
        if (!chunk.strError.empty()) *why = chunk.strError;
        return chunk.strError.empty() && !m_file.HasFailed();
    };
    auto write = [&](STCsvChunk chunk) {
        m_file.Append(chunk.text);
        return take(chunk, chunk.text.size());
    };
    auto convertHere = [&](const STRowChunk& rows) {
        STCsvChunk chunk;
        chunk.nStoreBytes = rows.GetSize();
        chunk.nRows = rows.nRows;
        ConvertCsvRows(columns, storeColumns, shown, rows.pBegin, rows.pEnd, longValues, m_file, chunk);
        return take(chunk, 0);
    };
    auto makeJob = [&](const STRowChunk& rows) {
        return [&columns, storeColumns, &shown, &recordStore, bytes = std::vector<uint8_t>(rows.pBegin, rows.pEnd),
                nRows = rows.nRows, longBytes = rows.nLongBytes] {
            STCsvChunk chunk;
            chunk.nStoreBytes = bytes.size();
            chunk.nRows = nRows;
            CLongValueFile chunkLongValues;
            chunkLongValues.SetRecordStore(recordStore);
            // Most rows' text is at most twice their stored bytes.
            chunk.text.reserve(2 * bytes.size() + 2 * longBytes);
            STTextSink sink{chunk.text};
            ConvertCsvRows(columns, storeColumns, shown, bytes.data(), bytes.data() + bytes.size(), chunkLongValues,
                           sink, chunk);
            return chunk;
        };
    };
    const bool whole = ConvertInOrder<STCsvChunk>(chunks, m_pPool, makeJob, convertHere, write);
    if (IsSavingStopped()) {
        *why = "saving was stopped";
        return false;
    }
    if (chunks.GetError() != 0) {
        *why = "the rows of table " + shown + " cannot be read: " + std::strerror(chunks.GetError());
        return false;
    }
    if (!whole) return false;
    if (trailing > 0)
        m_notes.push_back("table " + shown + ": the last " + std::to_string(trailing) +
                          " bytes of its record store do not make a whole row and are left out");
    return true;
}

bool CTableWriter::Write(const names::STExportTable& entry, const std::string& path, std::string* why) {
    std::vector<STCsvColumn> columns;
    const std::vector<std::u16string> columnNames = names::ColumnNames(entry.pTable);
    std::string header;
    size_t index = 0;
    for (const CSqlColumn* c = entry.pTable->m_pColumnList ? entry.pTable->m_pColumnList->m_pHead : nullptr; c;
         c = c->m_pNext, ++index) {
        if (c->IsComputed() || c->IsColumnSet()) continue;
        if (!columns.empty()) header += ',';
        AppendField(header, ferrox::Utf16ToUtf8(columnNames[index]));
        columns.push_back({c, index, m_pContainer->CodePageOf(c->GetCollationId())});
    }

    std::string unreadable;
    const EStoreOpen opened = CheckRecordStore(*entry.pTable, &unreadable);
    if (opened == EStoreOpen::kUnreadable) {
        *why = "the rows of table " + Shown(entry) + " cannot be read: " + unreadable;
        return false;
    }
    if (!m_file.Open(path)) {
        *why = "cannot create " + path + ": " + m_file.Why();
        return false;
    }
    CPartFile part(path);
    g_saveMeter.SetTable(entry.QualifiedName());
    // A table without a column that holds values has no row CSV can show.
    if (!columns.empty()) m_file.Append(header + "\r\n");
    entry.pTable->ResetUndecodedValues();
    if (opened == EStoreOpen::kOpened && !columns.empty() && !WriteRows(entry, columns, why)) {
        if (m_file.HasFailed()) *why = "cannot write " + path + ": " + m_file.Why();
        return false;
    }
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
    g_saveMeter.Begin(CSaveMeter::RecordStoreBytes(plan));
    // The tables are written one after the other, each by this thread, while the converters
    // turn chunks of its rows into text; twice as many chunks as converters keep them busy
    // while this thread writes.
    const unsigned converters = ConverterCountFor(plan, CSqlScriptManager::GetDataWorkers());
    CWorkerPool pool(ConverterThreads(), converters, 2 * converters + 2);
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
            if (!CTableWriter(m_pContainer, m_notes, &pool).Write(plan[finished], path, &why)) break;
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
