#include "TestSystemPages.h"

#include "TestRecord.h"
#include "catalog/FileCatalogFormat.h"
#include "pages/ByteOrder.h"

namespace testdb {

using namespace ferrox;

namespace {
// Bitmap record of a full-size IAM page: it runs to the slot array (190 + 7992 = 8182).
constexpr uint16_t kFullBitmapBound = 7992;
// Flag bits found on real pages of each kind (before torn bits are added).
constexpr uint16_t kIamFlags = 0x0002;
constexpr uint16_t kFileHeaderFlags = 0x0008;
constexpr uint16_t kBootRecordField2 = 0x0228;
}  // namespace

CTestPage BuildIamPage(const STIamSpec& layout) {
    CTestPage p(page::kIamPage, layout.nPageNumber);
    p.SetFileId(layout.nFile);
    p.SetObjectId(layout.nObjectId).SetIndexId(layout.nIndexId).SetPrev(layout.nPrev).SetNext(layout.nNext);
    p.SetFlagBits(kIamFlags);

    Bytes header(iam::kHeaderRecordSize, 0);
    // Both records of an IAM page carry their own length at +2, like the bitmap bound.
    StoreU16(header.data() + iam::kBitmapBound, static_cast<uint16_t>(iam::kHeaderRecordSize));
    StoreU32(header.data() + iam::kStartPage, layout.nStartPage);
    StoreU16(header.data() + iam::kStartPage + page::kPagePointerFile, layout.nFile);
    for (size_t j = 0; j < layout.singlePages.size() && j < iam::kSinglePageCount; ++j) {
        uint8_t* ptr = header.data() + iam::kSinglePages + page::kPagePointerSize * j;
        StoreU32(ptr, layout.singlePages[j]);
        StoreU16(ptr + page::kPagePointerFile, layout.singlePages[j] ? layout.nFile : 0);
    }
    p.AddRecord(header);

    const uint16_t bound = layout.nBitmapBound ? layout.nBitmapBound : kFullBitmapBound;
    Bytes bitmap(bound < iam::kBitmapData ? iam::kBitmapData : bound, 0);
    StoreU16(bitmap.data() + iam::kBitmapBound, bound);
    for (uint32_t e : layout.extents) {
        const size_t byte = iam::kBitmapData + e / 8;
        if (byte < bitmap.size()) bitmap[byte] |= uint8_t(1u << (e % 8));
    }
    p.AddRecord(bitmap);
    return p;
}

CTestPage BuildFileHeaderPage(const STFileHeaderSpec& spec) {
    CTestPage p(page::kFileHeaderPage, 0);
    p.SetFileId(spec.nFileId);
    p.SetObjectId(kAllocationObjectId).SetFlagBits(kFileHeaderFlags);
    // The value lengths of the 23 columns on 539 pubs page 0; the writer fills the ones the
    // engine reads and leaves the others zero.
    static constexpr uint8_t kLengths[] = {16, 0, 2, 2, 4, 4, 4, 4, 0, 10, 0, 0, 4, 4, 4, 4, 0, 0, 0, 10, 10, 16};
    STRecordSpec rec;
    AppendU32(rec.fixed, 0);
    rec.nColumnCount = 23;
    rec.nulls.assign(rec.nColumnCount, false);
    for (uint8_t length : kLengths) rec.vars.push_back({Bytes(length, 0), false});
    rec.vars[fileheader::kBindingId].bytes.assign(spec.bindingId.begin(), spec.bindingId.end());
    StoreU16(rec.vars[fileheader::kFileId].bytes.data(), spec.nFileId);
    StoreU16(rec.vars[fileheader::kFileGroupId].bytes.data(), spec.nFileGroupId);
    StoreU32(rec.vars[fileheader::kSize].bytes.data(), spec.nPages);
    p.AddRecord(BuildRecord(rec));
    return p;
}

CTestPage BuildBootPage(uint16_t dbiVersion, uint16_t createVersion, const std::u16string& databaseName,
                        int32_t defaultCollation) {
    CTestPage p(page::kBootPage, page::kBootPageNumber);
    p.SetObjectId(kAllocationObjectId);
    // The boot record has no null bitmap (status 0); the real one is several hundred bytes.
    // Without a collation it stops after the name, as the writer always made it.
    Bytes rec(defaultCollation != 0 ? page::kBootDbiCollation + 4 : page::kBootDbiName + 2 * 128, 0);
    if (defaultCollation != 0) StoreU32(rec.data() + page::kBootDbiCollation, static_cast<uint32_t>(defaultCollation));
    StoreU16(rec.data() + record::kFixedEnd, kBootRecordField2);
    StoreU16(rec.data() + page::kBootDbiVersion, dbiVersion);
    StoreU16(rec.data() + page::kBootDbiCreateVersion, createVersion);
    for (size_t i = 0; i < 128; ++i) {
        const char16_t c = i < databaseName.size() ? databaseName[i] : u' ';
        StoreU16(rec.data() + page::kBootDbiName + 2 * i, static_cast<uint16_t>(c));
    }
    p.AddRecord(rec);
    return p;
}

CTestPage BuildAllocationPage(uint32_t pageNumber, uint16_t headerWord) {
    CTestPage p(headerWord, pageNumber);
    p.SetObjectId(kAllocationObjectId);
    return p;
}

}  // namespace testdb
