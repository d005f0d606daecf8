#include "platform/CodePages.h"

#include <iconv.h>

#include <map>
#include <memory>

#include "platform/IconvConvert.h"
#include "platform/TextCodec.h"

namespace ferrox {

namespace {

constexpr uint32_t kUtf16CodePage = 1200;

std::string IconvName(uint32_t codePage) {
    switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 874: return "CP874";
    case 65001: return "UTF-8";
    default: return "CP" + std::to_string(codePage);
    }
}

// One descriptor per thread, code page and direction: iconv_open is far too slow per value.
class CIconvHandle {
public:
    CIconvHandle(const std::string& to, const std::string& from) : m_handle(iconv_open(to.c_str(), from.c_str())) {}
    ~CIconvHandle() {
        if (IsOpen()) iconv_close(m_handle);
    }
    CIconvHandle(const CIconvHandle&) = delete;
    CIconvHandle& operator=(const CIconvHandle&) = delete;

    bool IsOpen() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() {
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        return m_handle;
    }

private:
    iconv_t m_handle;
};

CIconvHandle& Handle(uint32_t codePage, bool widen) {
    thread_local std::map<std::pair<uint32_t, bool>, std::unique_ptr<CIconvHandle>> handles;
    auto& slot = handles[{codePage, widen}];
    if (!slot) {
        const std::string name = IconvName(codePage);
        slot = widen ? std::make_unique<CIconvHandle>("UTF-16LE", name)
                     : std::make_unique<CIconvHandle>(name, "UTF-16LE");
    }
    return *slot;
}

bool IsAscii(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] >= 0x80) return false;
    return true;
}

}  // namespace

bool IsCodePageKnown(uint32_t codePage) {
    return codePage == kUtf16CodePage || Handle(codePage, true).IsOpen();
}

std::u16string WidenCodePage(uint32_t codePage, const uint8_t* bytes, size_t size) {
    std::u16string out;
    if (size == 0) return out;
    if (codePage == kUtf16CodePage) return Utf16FromBytes(bytes, size);
    if (codePage != 65001 && IsAscii(bytes, size)) return std::u16string(bytes, bytes + size);
    CIconvHandle& handle = Handle(codePage, true);
    if (!handle.IsOpen()) return std::u16string(bytes, bytes + size);
    return WidenThrough(handle.Get(), bytes, size);
}

std::string NarrowCodePage(uint32_t codePage, std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    if (codePage == kUtf16CodePage) return Utf16ToBytes(text);
    CIconvHandle& handle = Handle(codePage, false);
    if (!handle.IsOpen()) {
        for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
        return out;
    }
    return NarrowThrough(handle.Get(), text);
}

}  // namespace ferrox
