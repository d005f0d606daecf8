#include "platform/IconvConvert.h"

#include <cerrno>
#include <vector>

#include "platform/TextCodec.h"

namespace ferrox {

std::u16string WidenThrough(iconv_t cd, const uint8_t* bytes, size_t size) {
    std::u16string out;
    std::vector<char> buffer(size * 4 + 8);
    char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    size_t inLeft = size;
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out += Utf16FromBytes(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size() - outLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // The server reads a byte its code page leaves undefined (0x81 of 1252, say) as
            // the C1 control of the same value, as Windows converts it; other bytes that do
            // not convert are replaced.
            const uint8_t b = static_cast<uint8_t>(*in);
            out += b >= 0x80 && b < 0xA0 ? char16_t(b) : char16_t(0xFFFD);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string NarrowThrough(iconv_t cd, std::u16string_view text) {
    std::string out;
    std::string input = Utf16ToBytes(text);
    std::vector<char> buffer(text.size() * 4 + 8);
    char* in = input.data();
    size_t inLeft = input.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            out += '?';
            const size_t skip = inLeft >= 2 ? 2 : inLeft;
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace ferrox
