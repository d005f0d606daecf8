#pragma once
// A table's rows as the SQLite output binds them, converted from record store bytes on any
// thread: each value in its portable form, long text read whole (SQLite binds a value whole)
// and the chunk's texts and blobs in one buffer, so that the one thread that writes the
// database only binds and inserts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/PortableValue.h"

class CLongValueFile;
class CSqlColumn;

namespace tarnwick {

struct STSqliteColumn {
    const CSqlColumn* pColumn = nullptr;
    size_t nStoreIndex = 0;
    uint32_t nCodePage = 0;
    std::string strName;  // as the database names it
    bool bInKey = false;  // of the catalog's primary key
};

// What the conversion needs of a table; fixed while its rows are written.
struct STSqliteShape {
    std::vector<STSqliteColumn> columns;
    size_t nStoreColumns = 0;  // entries per row of the record store
    std::string strShown;      // the table as the notes and errors name it
    uint64_t nLengthLimit = 0;  // the largest value SQLite holds
};

struct STSqliteCell {
    portable::STValue::EKind eKind = portable::STValue::EKind::kNull;  // never kTextFile
    bool bFailed = false;  // the value could not be read: the rows end here
    int32_t nNote = -1;    // a note said when the row is written
    int64_t nInteger = 0;
    double dReal = 0;
    size_t nOffset = 0;  // kText, kBlob: where the bytes start in the chunk's bytes
    uint64_t nSize = 0;  // kText, kBlob: their count; kBlobFile: the value's
    ferrox::store::STLocation location;  // kBlobFile
};

struct STSqliteChunk {
    std::vector<STSqliteCell> cells;  // row after row, one per column
    std::string bytes;
    std::vector<std::string> notes;
    uint64_t nStoreBytes = 0;
    uint64_t nUndecoded = 0;
    uint64_t nTrailing = 0;  // bytes after the last whole row: the record store is cut short
    std::string strError;    // why the rows end early (after a failed cell, or a stop)
    size_t RowCount(size_t columns) const { return columns ? (cells.size() + columns - 1) / columns : 0; }
    std::string_view Bytes(const STSqliteCell& cell) const { return {bytes.data() + cell.nOffset, cell.nSize}; }
};

// Converts the rows of record store bytes [p, end) into chunk; ends at a stop (honoured
// between rows) or at a value that cannot be read. With streamBlobs a long binary value
// outside the key stays in the long-value file (kBlobFile), to be written through a blob
// handle; otherwise it is read into the chunk.
void ConvertSqliteRows(const STSqliteShape& shape, const uint8_t* p, const uint8_t* end,
                       const CLongValueFile& longValues, bool streamBlobs, STSqliteChunk& chunk);

}  // namespace tarnwick
