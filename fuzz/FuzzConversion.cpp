// Value conversion: the stored bytes of one value under any type code and scale, through the
// export's conversion, the preview's and the preview entry text. With bit 0 of the flags the
// bytes are also streamed as a long value of each kind.
// Input: byte 0 type, byte 1 scale, byte 2 flags (bit 0 long value, bit 1 bit position), then
// the value's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "conversion/DataConversion.h"
#include "export/SqlScriptManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t type = data[0];
    const uint8_t scale = data[1];
    const uint8_t flags = data[2];
    // A record store entry holds at most 0x7FFF bytes.
    const size_t count = std::min<size_t>(size - 3, 0x7FFF);
    // A copy of exactly the value's bytes, so reading one byte too far is caught.
    const std::vector<uint8_t> value(data + 3, data + 3 + count);
    const uint8_t* bytes = value.empty() ? nullptr : value.data();
    const auto n = static_cast<uint16_t>(count);

    CSqlScriptManager::ConvertValue(bytes, type, n, scale, nullptr);
    CDataConversion::ConvertForPreview(bytes, type, n, scale, nullptr);
    CDataConversion::PreviewEntryText(n, bytes, type, static_cast<uint8_t>(flags >> 1), scale, nullptr);
    CDataConversion::PreviewEntryText(0x8000, bytes, type, 0, scale, nullptr);  // the empty-value word

    if (flags & 1) {
        // The bytes as a table's long-value file, read at a location taken from the input.
        const std::string store = fuzzsupport::ScratchFolder() + "/store";
        const std::u16string wide(store.begin(), store.end());
        if (fuzzsupport::WriteWholeFile(store + ".long", bytes, count)) {
            CLongValueFile file;
            file.SetRecordStore(wide);
            const ferrox::store::STLocation at{count > 0 ? bytes[0] % (count + 1) : 0, count};
            for (auto kind : {CDataConversion::ELongValueKind::kAnsi, CDataConversion::ELongValueKind::kUtf16,
                              CDataConversion::ELongValueKind::kHex})
                CDataConversion::StreamLongValue(file, at, kind, [](std::u16string_view) {}, 7);
        }
    }
    return 0;
}
