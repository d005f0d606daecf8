#pragma once
// 8-bit text of an encoding given by name, for the encodings without a Windows table of their
// own (CodePageTable.h): ICU's converter of that name, or glibc's iconv for a name only iconv
// knows. Each value is converted whole and on its own: nothing a converter holds back (a base
// letter waiting for a combining mark, a shift state) is lost at its end or carried into the
// next value.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct UConverter;

namespace ferrox {

class CNamedConverter {
public:
    // The converter of a name for this thread: opening one is far too slow to do per value.
    static CNamedConverter& For(const std::string& name);

    explicit CNamedConverter(const std::string& name);
    ~CNamedConverter();
    CNamedConverter(const CNamedConverter&) = delete;
    CNamedConverter& operator=(const CNamedConverter&) = delete;

    bool IsOpen() const { return m_pIcu || m_widen != kClosed; }
    // A byte (or a lead byte the text ends on) the encoding does not define becomes U+FFFD and
    // the rest still decodes.
    std::u16string Widen(const uint8_t* bytes, size_t size);
    // A character the encoding cannot hold becomes '?'.
    std::string Narrow(std::u16string_view text);

private:
    struct CIcuCloser {
        void operator()(UConverter* converter) const;
    };
    static inline const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

    std::u16string WidenIcu(const uint8_t* bytes, size_t size);
    std::string NarrowIcu(std::u16string_view text);
    std::u16string WidenIconv(const uint8_t* bytes, size_t size);
    std::string NarrowIconv(std::u16string_view text);

    std::unique_ptr<UConverter, CIcuCloser> m_pIcu;
    iconv_t m_widen = kClosed;
    iconv_t m_narrow = kClosed;
};

}  // namespace ferrox
