// Long values are converted in pieces, so that a value of hundreds of megabytes never exists
// whole in memory while it is exported.
#include <algorithm>
#include <cstring>
#include <vector>

#include "conversion/DataConversion.h"
#include "platform/TextCodec.h"

namespace {

constexpr size_t kMaxCarry = 16u << 20;

}  // namespace

bool CDataConversion::StreamLongValue(const CLongValueFile& file, const ferrox::store::STLocation& at,
                                      ELongValueKind kind, const std::function<void(std::u16string_view)>& sink,
                                      size_t chunkSize, uint32_t codePage) {
    if (!file.IsReadable(at)) return false;
    if (chunkSize < 2) chunkSize = 2;
    // Most long values are far smaller than a piece: one read of the whole value gives the same
    // pieces, without clearing a buffer of the full piece size for each value.
    const uint64_t size = file.AvailableLength(at);
    if (size + 1 < chunkSize) chunkSize = std::max<size_t>(2, size_t(size) + 1);
    uint64_t pos = 0;
    CDataConversion conversion(codePage);
    std::vector<uint8_t> buffer(chunkSize + 1);
    size_t carried = 0;  // bytes kept from the previous piece: half a character
    for (;;) {
        const size_t got = file.ReadPiece(at, pos, buffer.data() + carried, chunkSize);
        pos += got;
        const size_t have = carried + got;
        const bool last = got == 0;
        if (have == 0) break;
        size_t use = have;
        bool ended = false;
        switch (kind) {
        case ELongValueKind::kHex:
            sink(conversion.ConvertBinary(buffer.data(), have));
            carried = 0;
            break;
        case ELongValueKind::kUtf16: {
            use = have & ~size_t{1};
            std::u16string text = ferrox::Utf16FromBytes(buffer.data(), use);
            const size_t zero = text.find(u'\0');
            if (zero != std::u16string::npos) {
                text.resize(zero);
                ended = true;
            }
            sink(text);
            break;
        }
        case ELongValueKind::kAnsi: {
            const void* zero = std::memchr(buffer.data(), 0, have);
            if (zero) {
                use = static_cast<size_t>(static_cast<const uint8_t*>(zero) - buffer.data());
                ended = true;
            } else if (!last) {
                // Cut after a byte below 0x80: it always ends a character, in every code page
                // with lead bytes, so no double-byte character is split between two pieces.
                size_t cut = have;
                while (cut > 0 && buffer[cut - 1] >= 0x80) --cut;
                // Without such a byte the piece waits for more, up to a bound.
                if (cut > 0 || have < kMaxCarry) use = cut;
            }
            if (use > 0) sink(conversion.Widen(buffer.data(), use));
            break;
        }
        }
        if (ended || last) break;
        carried = have - use;
        if (carried > 0) std::memmove(buffer.data(), buffer.data() + use, carried);
        if (carried + chunkSize > buffer.size()) buffer.resize(carried + chunkSize);
    }
    return true;
}
