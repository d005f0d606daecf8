// The record decoder on one data page (and up to three more pages its long values may point
// at), under a column list taken from the input itself, as a damaged syscolumns could give it.
// Input: byte 0 flags (bit 0: 2005 file; bit 1: a column whose order byte has bit 7 set is
// sparse, its order the low bits), byte 1 column count (low 5 bits), then six bytes per column
// (type, length as 16 bits, offset as signed 16 bits, order), then the pages. Records of row and
// page compression (CD records, the CI record of a page) are told apart by their own bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "api/Interface2K.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "workarea/FileManager.h"

namespace {
constexpr size_t kColumnBytes = 6;
constexpr size_t kMaxPages = 4;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool is2005 = (data[0] & 1) != 0;
    const bool sparse = (data[0] & 2) != 0;
    const size_t columns = data[1] & 0x1F;
    size_t at = 2;
    if (size < at + columns * kColumnBytes) return 0;

    auto table = std::make_unique<CSqlTable>();
    table->SetObjType(u"U ");
    for (size_t c = 0; c < columns; ++c, at += kColumnBytes) {
        auto* column = new CSqlColumn();
        column->SetColName(u"c" + ferrox::Utf8ToUtf16(std::to_string(c)));
        column->SetDataType(data[at]);
        column->SetLength(static_cast<int16_t>(ferrox::LoadU16(data + at + 1)));
        column->SetXOffset(static_cast<int16_t>(ferrox::LoadU16(data + at + 3)));
        const bool isSparse = sparse && (data[at + 5] & 0x80);
        column->SetSparse(isSparse);
        column->SetColOrder(static_cast<int16_t>(isSparse ? data[at + 5] & 0x7F : data[at + 5]));
        column->SetColId(static_cast<uint32_t>(c + 1));
        AddTail(table->m_pColumnList, column);
    }
    const size_t pageBytes = std::min(size - at, kMaxPages * ferrox::page::kPageSize);
    if (pageBytes == 0) return 0;

    const std::string& scratch = fuzzsupport::ScratchFolder();
    const std::string input = scratch + "/pages.mdf";
    if (!fuzzsupport::WriteWholeFile(input, data + at, pageBytes)) return 0;
    // The decoder checks a 2000 page's owner against the table: take it from the first page.
    if (pageBytes >= ferrox::page::kObjectId + 4) table->SetId(ferrox::LoadU32(data + at + ferrox::page::kObjectId));
    const size_t pages = (pageBytes + ferrox::page::kPageSize - 1) / ferrox::page::kPageSize;
    for (size_t p = 0; p < pages; ++p) table->GetPageList().Add(ferrox::STPageId::Primary(static_cast<uint32_t>(p)));

    CInterface2K::SetFileVersion(is2005);
    table->m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    CDataPageParser().ParseDataPages(table.get(), ferrox::Utf8ToUtf16(input));
    table.reset();  // removes its record store and long-value files
    fuzzsupport::EndRun();
    return 0;
}
