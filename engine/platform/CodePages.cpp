#include "platform/CodePages.h"

#include <map>
#include <string>

#include "platform/CodePageTable.h"
#include "platform/NamedConverter.h"
#include "platform/TextCodec.h"

namespace ferrox {

namespace {

constexpr uint32_t kUtf16CodePage = 1200;
constexpr uint32_t kUtf8CodePage = 65001;

// A code page number without a Windows table (one an xml value names, say): the first of its
// usual names a converter knows.
CNamedConverter& ConverterOf(uint32_t codePage) {
    thread_local std::map<uint32_t, CNamedConverter*> byNumber;
    CNamedConverter*& slot = byNumber[codePage];
    if (slot) return *slot;
    const std::string number = std::to_string(codePage);
    for (const std::string& name : {"windows-" + number, "cp" + number, "ibm-" + number}) {
        slot = &CNamedConverter::For(name);
        if (slot->IsOpen()) break;
    }
    return *slot;
}

}  // namespace

bool IsCodePageKnown(uint32_t codePage) {
    return codePage == kUtf16CodePage || codePage == kUtf8CodePage || CCodePageTable::For(codePage) ||
           ConverterOf(codePage).IsOpen();
}

std::u16string WidenCodePage(uint32_t codePage, const uint8_t* bytes, size_t size) {
    std::u16string out;
    if (size == 0) return out;
    if (codePage == kUtf16CodePage) return Utf16FromBytes(bytes, size);
    // Most values are ASCII alone, which UTF-8 and every Windows page keep as it is.
    if ((codePage == kUtf8CodePage || CCodePageTable::Covers(codePage)) && AsciiPrefix(bytes, size) == size)
        return std::u16string(bytes, bytes + size);
    if (codePage == kUtf8CodePage) return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (const CCodePageTable* table = CCodePageTable::For(codePage)) {
        table->Widen(bytes, size, out);
        return out;
    }
    return ConverterOf(codePage).Widen(bytes, size);
}

std::string NarrowCodePage(uint32_t codePage, std::u16string_view text) {
    if (text.empty()) return {};
    if (codePage == kUtf16CodePage) return Utf16ToBytes(text);
    if (codePage == kUtf8CodePage) return Utf16ToUtf8(text);
    if (const CCodePageTable* table = CCodePageTable::For(codePage)) return table->Narrow(text);
    return ConverterOf(codePage).Narrow(text);
}

}  // namespace ferrox
