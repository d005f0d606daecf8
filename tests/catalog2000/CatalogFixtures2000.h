#pragma once
// Fixtures of the 2000 catalog tests: system table rows written straight into a record store
// file (what the decoder would have produced), and small database files assembled page by
// page for the page-chain walks.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/SqlTable.h"
#include "catalog2000/SqlTableParser.h"
#include "catalog2000/SystemTableLayout2000.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

namespace fixture2000 {

using namespace ferrox;
using namespace ferrox::sys2000;

// One record store entry as the decoder writes it.
struct STField {
    uint16_t nWord = store::kNullEntry;
    std::vector<uint8_t> bytes;
    // A long value: bytes go to the long-value file; without them the location is past its end.
    bool bLong = false;
    bool bLongLost = false;
};

inline STField Null() { return {}; }
inline STField Bytes(const std::vector<uint8_t>& b) {
    if (b.empty()) return {store::kEmptyValue, {}};
    return {static_cast<uint16_t>(b.size()), b};
}
inline STField Int(uint64_t value, size_t width) {
    std::vector<uint8_t> b(width);
    for (size_t i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
    return Bytes(b);
}
inline STField Wide(const std::u16string& text) {
    const std::string b = Utf16ToBytes(text);
    return Bytes(std::vector<uint8_t>(b.begin(), b.end()));
}
inline STField Ansi(const std::string& text) { return Bytes(std::vector<uint8_t>(text.begin(), text.end())); }
inline STField LongValue(const std::string& content) {
    return {0, std::vector<uint8_t>(content.begin(), content.end()), true, false};
}
inline STField LostLongValue() { return {0, {}, true, true}; }
// A 6-byte page pointer: page number, file 1.
inline STField Pointer(uint32_t pageNumber) {
    std::vector<uint8_t> b(page::kPagePointerSize);
    StoreU32(b.data(), pageNumber);
    StoreU16(b.data() + 4, 1);
    return Bytes(b);
}

using Row = std::vector<STField>;

// A pseudo system table whose record store file holds the given rows; the file goes with it.
class CSystemTable {
public:
    CSystemTable(const char16_t* name, uint32_t id) : m_table(std::make_unique<CSqlTable>()) {
        m_table->SetName(name);
        m_table->SetId(id);
        m_table->SetObjType(u"S");
        m_table->m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    }
    CSystemTable& Add(const Row& row) {
        CRecordStoreWriter writer;
        if (!writer.Open(m_table->m_strRecordStorePath)) return *this;
        for (const STField& f : row) {
            if (f.bLongLost)
                writer.AppendLocation({store::kNoOffset, 1});
            else if (f.bLong) {
                m_table->AddLongValueFile(writer.GetLongValuePath());
                writer.AppendLongValue(f.bytes.data(), f.bytes.size());
            }
            else
                writer.AppendEntry(f.nWord, f.bytes.data());
        }
        writer.Close();
        return *this;
    }
    // Raw bytes at the end of the file, for a row cut short.
    void AddRaw(const std::vector<uint8_t>& bytes) {
        std::ofstream out(Utf16ToUtf8(m_table->m_strRecordStorePath), std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CSqlTable* Get() { return m_table.get(); }

private:
    std::unique_ptr<CSqlTable> m_table;
};

inline Row ObjectRow(const std::u16string& name, uint32_t id, const std::string& type, uint32_t parent = 0,
                     int16_t uid = 1) {
    Row r(kSysObjectsFieldCount, Int(0, 4));
    r[kObjName] = Wide(name);
    r[kObjId] = Int(id, 4);
    r[kObjXType] = Ansi(type);
    r[kObjUid] = Int(static_cast<uint16_t>(uid), 2);
    r[kObjInfo] = Int(0, 2);
    r[kObjParentObj] = Int(parent, 4);
    r[kObjCrDate] = Int(0, 8);
    r[kObjFtCatId] = Int(0, 2);
    return r;
}

struct STColumnRow {
    std::u16string strName;
    uint32_t nId = 0;
    uint8_t nXType = 56;
    int16_t nLength = 4;
    uint16_t nColId = 1;
    int16_t nXOffset = 4;
    int16_t nNumber = 0;
    uint8_t nTypeStat = 0;
    std::vector<uint8_t> autoval;
};

inline Row ColumnRow(const STColumnRow& c) {
    Row r(kSysColumnsFieldCount, Int(0, 2));
    r[kColName] = Wide(c.strName);
    r[kColId] = Int(c.nId, 4);
    r[kColXType] = Int(c.nXType, 1);
    r[kColTypeStat] = Int(c.nTypeStat, 1);
    r[kColXUserType] = Int(c.nXType, 2);
    r[kColLength] = Int(static_cast<uint16_t>(c.nLength), 2);
    r[kColXPrec] = Int(10, 1);
    r[kColXScale] = Int(0, 1);
    r[kColColId] = Int(c.nColId, 2);
    r[kColXOffset] = Int(static_cast<uint16_t>(c.nXOffset), 2);
    r[kColBitPos] = Int(0, 1);
    r[kColReserved] = Int(0, 1);
    r[kColCDefault] = Int(0, 4);
    r[kColDomain] = Int(0, 4);
    r[kColNumber] = Int(static_cast<uint16_t>(c.nNumber), 2);
    r[kColColOrder] = Int(c.nColId, 2);
    r[kColAutoVal] = c.autoval.empty() ? Null() : Bytes(c.autoval);
    r[kColCollationId] = Int(0, 4);
    r[kColLanguage] = Int(0, 4);
    return r;
}

struct STKey {
    uint16_t nColId;
    uint16_t nOrder = 0;
};

struct STIndexRow {
    uint32_t nId = 0;
    int16_t nIndId = 0;
    uint32_t nStatus = 0;
    std::u16string strName;
    std::vector<STKey> keys;
    uint32_t nFirst = 0;
    uint32_t nFirstIAM = 0;
    int32_t nDataPages = 0;
    uint64_t nRows = 0;
    uint8_t nFillFactor = 0;
    int nKeyCount = -1;  // -1: as many as keys
};

inline Row IndexRow(const STIndexRow& x) {
    Row r(kSysIndexesFieldCount, Int(0, 2));
    r[kIdxId] = Int(x.nId, 4);
    r[kIdxStatus] = Int(x.nStatus, 4);
    r[kIdxFirst] = Pointer(x.nFirst);
    r[kIdxIndId] = Int(static_cast<uint16_t>(x.nIndId), 2);
    r[kIdxRoot] = Pointer(0);
    r[kIdxKeyCnt] = Int(static_cast<uint16_t>(x.nKeyCount < 0 ? x.keys.size() : x.nKeyCount), 2);
    r[kIdxDPages] = Int(static_cast<uint32_t>(x.nDataPages), 4);
    r[kIdxReserved] = Int(0, 4);
    r[kIdxUsed] = Int(0, 4);
    r[kIdxRowCnt] = Int(x.nRows, 8);
    r[kIdxRowModCtr] = Int(0, 4);
    r[kIdxReserved3] = Int(0, 1);
    r[kIdxReserved4] = Int(0, 1);
    r[kIdxOrigFillFactor] = Int(x.nFillFactor, 1);
    r[kIdxStatVersion] = Int(0, 1);
    r[kIdxReserved2] = Int(0, 4);
    r[kIdxFirstIAM] = Pointer(x.nFirstIAM);
    r[kIdxPgModCtr] = Int(0, 4);
    std::vector<uint8_t> keys(x.keys.size() * sysindexes2000::kKeyEntrySize);
    for (size_t i = 0; i < x.keys.size(); ++i) {
        uint8_t* entry = keys.data() + i * sysindexes2000::kKeyEntrySize;
        StoreU16(entry + sysindexes2000::kKeyEntryColId, x.keys[i].nColId);
        StoreU16(entry + sysindexes2000::kKeyEntryOrder, x.keys[i].nOrder);
    }
    r[kIdxKeys] = keys.empty() ? Null() : Bytes(keys);
    r[kIdxName] = Wide(x.strName);
    r[kIdxStatBlob] = Null();
    return r;
}

inline Row CommentRow(uint32_t id, int16_t number, int16_t colid, int16_t status, const STField& ctext) {
    return {Int(id, 4), Int(static_cast<uint16_t>(number), 2), Int(static_cast<uint16_t>(colid), 2),
            Int(static_cast<uint16_t>(status), 2), ctext};
}

// A database file assembled page by page; pages not set stay zero.
class CPageFile {
public:
    explicit CPageFile(uint32_t pageCount) : m_pages(pageCount, std::vector<uint8_t>(page::kPageSize, 0)) {}

    uint8_t* Page(uint32_t n) { return m_pages[n].data(); }
    CPageFile& Header(uint32_t n, uint16_t headerWord, uint32_t objectId, uint32_t prev, uint32_t next,
                      uint16_t slots = 1) {
        uint8_t* p = Page(n);
        StoreU16(p + page::kHeaderWord, headerWord);
        StoreU32(p + page::kObjectId, objectId);
        // Links name their file as a server writes them: file 1, or 0 beside no page.
        StoreU32(p + page::kPrevPage, prev);
        StoreU16(p + page::kPrevFile, prev ? 1 : 0);
        StoreU32(p + page::kNextPage, next);
        StoreU16(p + page::kNextFile, next ? 1 : 0);
        StoreU16(p + page::kSlotCount, slots);
        StoreU32(p + page::kThisPage, n);
        StoreU16(p + page::kThisFile, 1);
        return *this;
    }
    // An IAM page whose header record lists single pages and whose bitmap maps no extent.
    CPageFile& Iam(uint32_t n, uint32_t objectId, uint32_t prev, uint32_t next, const std::vector<uint32_t>& singles) {
        Header(n, page::kIamPage, objectId, prev, next, 2);
        uint8_t* p = Page(n);
        const uint32_t headerRecord = page::kHeaderSize;
        const uint32_t bitmapRecord = headerRecord + 100;
        StoreU16(p + page::SlotEntryPos(0), static_cast<uint16_t>(headerRecord));
        StoreU16(p + page::SlotEntryPos(1), static_cast<uint16_t>(bitmapRecord));
        for (size_t j = 0; j < singles.size() && j < iam::kSinglePageCount; ++j) {
            uint8_t* pointer = p + headerRecord + iam::kSinglePages + page::kPagePointerSize * j;
            StoreU32(pointer, singles[j]);
            StoreU16(pointer + page::kPagePointerFile, singles[j] ? 1 : 0);
        }
        StoreU16(p + bitmapRecord + iam::kBitmapBound, static_cast<uint16_t>(iam::kBitmapData + 8));
        return *this;
    }
    std::u16string Write() {
        m_strPath = CFileManager().GetWorkFilePath(u"");
        std::ofstream out(Utf16ToUtf8(m_strPath), std::ios::binary);
        for (const auto& pg : m_pages) out.write(reinterpret_cast<const char*>(pg.data()), page::kPageSize);
        return m_strPath;
    }
    ~CPageFile() {
        if (!m_strPath.empty()) std::filesystem::remove(Utf16ToUtf8(m_strPath));
    }

private:
    std::vector<std::vector<uint8_t>> m_pages;
    std::u16string m_strPath;
};

}  // namespace fixture2000
