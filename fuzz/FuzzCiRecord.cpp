// The compression information of a page-compressed page (its anchor record and dictionary)
// and the CD records after it, expanded against it, under a column list taken from the input.
// Input: byte 0 flags (bit 0: ghosts are rows too; bit 1: columns may be sparse), the column
// list (FuzzColumns.h), then the bytes from offset 96 of the page on: the CI record, then
// records one after another. The page is exactly one page long, so that a value read past
// its end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzColumns.h"
#include "pages/PageFormat.h"
#include "records/CompressedFormat.h"
#include "records/CompressedRowReader.h"
#include "records/PageDictionary.h"

namespace {

// Reads every byte it is handed, so that a value pointing outside the page is caught where it
// is used.
class CTouchingSink final : public ICdValueSink {
public:
    void Null() override {}
    void Value(const uint8_t* bytes, size_t size) override { Touch(bytes, size); }
    void TextPointer(const uint8_t* pointer) override { Touch(pointer, ferrox::cd::kTextPointerSize); }
    void OffRow(const uint8_t* value, uint32_t size) override { Touch(value, size); }
    void Undecodable() override {}
    uint32_t GetSum() const { return m_nSum; }

private:
    void Touch(const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) m_nSum += bytes[i];
    }
    uint32_t m_nSum = 0;
};

constexpr int kMaxRecords = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ferrox;
    if (size < 2) return 0;
    size_t at = 1;
    auto table = fuzzsupport::ReadColumns(data, size, &at, (data[0] & 2) != 0);
    if (!table) return 0;
    std::vector<uint8_t> page(page::kPageSize);
    page[ci::kPageTypeFlags] = ci::kPageHasCi;
    std::memcpy(page.data() + ci::kOffset, data + at, std::min<size_t>(size - at, page::kPageSize - ci::kOffset));

    CPageDictionary dictionary;
    if (!dictionary.Parse(page.data(), page.size())) return 0;
    for (uint32_t i = 0; i < dictionary.GetEntryCount(); ++i) {
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        if (dictionary.GetEntry(i, &entry, &length) && length > 0 && entry + length > page.data() + page.size())
            __builtin_trap();  // an entry reaching past the page
    }
    CCompressedRowReader reader;
    CTouchingSink sink;
    size_t offset = dictionary.GetEnd();
    for (int n = 0; n < kMaxRecords && offset < page.size(); ++n) {
        const auto result =
            reader.Decode(*table, page.data() + offset, page.size() - offset, &dictionary, (data[0] & 1) != 0, sink);
        const uint32_t length = reader.GetRecord().GetLength();
        if (result == CCompressedRowReader::EResult::kDamaged || length == 0) break;
        offset += length;
    }
    const volatile uint32_t sum = sink.GetSum();  // keeps every read of the values
    (void)sum;
    return 0;
}
