#pragma once
// The values of the SQLite database and the CSV files: every stored value in a form that reads
// back as exactly that value. Integers and bits stay integers, floats stay doubles, money and
// decimals keep their exact decimal text, dates become ISO 8601 text, character types UTF-8
// text, and binary types (timestamp included) their raw bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/DataConversion.h"

class CSqlColumn;

namespace tarnwick {

struct STStoreEntry;

namespace portable {

// Where a storage type's values go: an SQLite column of this declared type (whose affinity
// keeps each value as it is bound), and the kind of CSV field.
enum class EAffinity : uint8_t { kInteger, kReal, kText, kBlob };
EAffinity AffinityOf(uint8_t storageType);
const char* DeclaredType(EAffinity affinity);

struct STValue {
    enum class EKind : uint8_t { kNull, kInteger, kReal, kText, kBlob, kTextFile, kBlobFile };
    EKind eKind = EKind::kNull;
    int64_t nInteger = 0;
    double dReal = 0;
    // kText: the value (UTF-8). kInteger and kReal: their exact text, as the export writes it.
    std::string strText;
    std::vector<uint8_t> bytes;  // kBlob
    // kTextFile and kBlobFile: a long value kept in the table's long-value file, read only when
    // written; its size is what the file holds of it.
    const CLongValueFile* pLongValues = nullptr;
    ferrox::store::STLocation location;
    uint64_t nLongValueSize = 0;
    CDataConversion::ELongValueKind eLongKind = CDataConversion::ELongValueKind::kHex;  // kAnsi or kUtf16 for text
    uint32_t nCodePage = 0;
    // An xml value that did not decode: NULL, and counted as the output folder counts it.
    bool bUndecoded = false;
};

// The portable form of one record store entry of the column. codePage: the code page of the
// column's collation (CSqlDataContainer::CodePageOf), for 8-bit text.
// How a failed read of a long value is named in an error.
std::string LongValueName(const STValue& value);

// longValues: the long-value file of the entry's table.
void Convert(const STStoreEntry& entry, const CSqlColumn& column, uint32_t codePage, const CLongValueFile& longValues,
             STValue& value);

// The export's "MM/DD/YYYY  HH:MM:SS[.mmm]" as "YYYY-MM-DD HH:MM:SS[.mmm]", its digits kept;
// empty text for anything else.
std::u16string IsoFromExportDateTime(std::u16string_view text);

}  // namespace portable
}  // namespace tarnwick
