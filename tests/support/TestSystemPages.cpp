#include "TestSystemPages.h"

#include <algorithm>

#include "TestRecord.h"
#include "catalog/FileCatalogFormat.h"
#include "pages/ByteOrder.h"

namespace testdb {

using namespace ferrox;

namespace {
// Flag bits found on real pages of each kind (before torn bits are added).
constexpr uint16_t kIamFlags = 0x0002;
constexpr uint16_t kFileHeaderFlags = 0x0008;
constexpr uint16_t kBootRecordField2 = 0x0228;

// The two records every extent map page holds (IAM, GAM, SGAM, DCM, BCM): the header record,
// then the bitmap record whose bound counts its own 4-byte header. Both carry their length at
// +2; the page's fixed record length is the header record's without its 4-byte record header.
CTestPage BuildExtentMapShape(uint16_t headerWord, uint32_t pageNumber, Bytes header, uint16_t bitmapBound,
                              const std::vector<uint32_t>& extents) {
    CTestPage p(headerWord, pageNumber);
    p.SetObjectId(kAllocationObjectId);
    p.WriteU16(page::kMinRecordLength, static_cast<uint16_t>(iam::kHeaderRecordSize - gam::kRecordHeader));
    StoreU16(header.data() + iam::kBitmapBound, static_cast<uint16_t>(header.size()));
    p.AddRecord(header);
    Bytes bitmap(bitmapBound < iam::kBitmapData ? iam::kBitmapData : bitmapBound, 0);
    StoreU16(bitmap.data() + iam::kBitmapBound, bitmapBound);
    for (uint32_t e : extents) {
        const size_t byte = iam::kBitmapData + e / 8;
        if (byte < bitmap.size()) bitmap[byte] |= uint8_t(1u << (e % 8));
    }
    p.AddRecord(bitmap);
    return p;
}

}  // namespace

CTestPage BuildIamPage(const STIamPlan& layout) {
    Bytes header(iam::kHeaderRecordSize, 0);
    StoreU32(header.data() + iam::kStartPage, layout.nStartPage);
    StoreU16(header.data() + iam::kStartPage + page::kPagePointerFile, layout.nFile);
    for (size_t j = 0; j < layout.singlePages.size() && j < iam::kSinglePageCount; ++j) {
        uint8_t* ptr = header.data() + iam::kSinglePages + page::kPagePointerSize * j;
        StoreU32(ptr, layout.singlePages[j]);
        StoreU16(ptr + page::kPagePointerFile, layout.singlePages[j] ? layout.nFile : 0);
    }
    const uint16_t bound = layout.nBitmapBound ? layout.nBitmapBound : uint16_t(gam::kBitmapRecordSize);
    CTestPage p = BuildExtentMapShape(page::kIamPage, layout.nPageNumber, std::move(header), bound, layout.extents);
    p.SetFileId(layout.nFile);
    p.SetObjectId(layout.nObjectId).SetIndexId(layout.nIndexId).SetPrev(layout.nPrev).SetNext(layout.nNext);
    p.SetFlagBits(kIamFlags);
    return p;
}

CTestPage BuildExtentMapPage(uint16_t headerWord, uint32_t pageNumber, const std::vector<uint32_t>& extents) {
    return BuildExtentMapShape(headerWord, pageNumber, Bytes(iam::kHeaderRecordSize, 0),
                               uint16_t(gam::kBitmapRecordSize), extents);
}

CTestPage BuildPfsPage(uint32_t pageNumber, const uint8_t* states, size_t count) {
    CTestPage p(page::kPfsPage, pageNumber);
    p.SetObjectId(kAllocationObjectId);
    Bytes record(pfs::kRecordHeader + pfs::kInterval, 0);
    StoreU16(record.data() + pfs::kRecordLength, static_cast<uint16_t>(record.size()));
    std::copy_n(states, std::min<size_t>(count, pfs::kInterval), record.begin() + pfs::kRecordHeader);
    p.AddRecord(record);
    return p;
}

CTestPage BuildFileHeaderPage(const STFileHeaderPlan& header) {
    CTestPage p(page::kFileHeaderPage, 0);
    p.SetFileId(header.nFileId);
    p.SetObjectId(kAllocationObjectId).SetFlagBits(kFileHeaderFlags);
    // The value lengths of the 23 columns on 539 pubs page 0; the writer fills the ones the
    // engine reads and leaves the others zero.
    static constexpr uint8_t kLengths[] = {16, 0, 2, 2, 4, 4, 4, 4, 0, 10, 0, 0, 4, 4, 4, 4, 0, 0, 0, 10, 10, 16};
    STRecordPlan rec;
    AppendU32(rec.fixed, 0);
    rec.nColumnCount = 23;
    rec.nulls.assign(rec.nColumnCount, false);
    for (uint8_t length : kLengths) rec.vars.push_back({Bytes(length, 0), false});
    rec.vars[fileheader::kBindingId].bytes.assign(header.bindingId.begin(), header.bindingId.end());
    StoreU16(rec.vars[fileheader::kFileId].bytes.data(), header.nFileId);
    StoreU16(rec.vars[fileheader::kFileGroupId].bytes.data(), header.nFileGroupId);
    StoreU32(rec.vars[fileheader::kSize].bytes.data(), header.nPages);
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

}  // namespace testdb
