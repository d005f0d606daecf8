// 8-bit text widened under every code page a collation names, the two Unicode forms, and one
// code page whose number the input gives (as an xml value's header may, through ICU's or
// iconv's converter), then narrowed back. A single-byte Windows page gives back the very bytes
// of every character it defines: a replay must store what the file held.
// Input: bytes 0-1 the extra code page, then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pages/ByteOrder.h"
#include "platform/CodePageTable.h"
#include "platform/CodePages.h"

namespace {

constexpr uint32_t kCodePages[] = {437,  850,  874,  932,  936,  949,  950,  1250, 1251, 1252,
                                   1253, 1254, 1255, 1256, 1257, 1258, 1200, 65001};

void Check(uint32_t codePage, const std::vector<uint8_t>& bytes) {
    const std::u16string text = ferrox::WidenCodePage(codePage, bytes.data(), bytes.size());
    const std::string back = ferrox::NarrowCodePage(codePage, text);
    const ferrox::CCodePageTable* table = ferrox::CCodePageTable::For(codePage);
    if (!table) return;
    if (text.size() > bytes.size()) __builtin_trap();  // never more characters than bytes
    if (table->IsDoubleByte() || text.find(u'\uFFFD') != std::u16string::npos) return;
    if (back != std::string(bytes.begin(), bytes.end())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192 + 2) return 0;
    // A copy of exactly the text's bytes, so reading one byte too far is caught.
    const std::vector<uint8_t> bytes(data + 2, data + size);
    for (uint32_t codePage : kCodePages) Check(codePage, bytes);
    Check(ferrox::LoadU16(data), bytes);
    return 0;
}
