#include "platform/TextCodec.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/CodePageTable.h"
#include "platform/NamedConverter.h"

namespace ferrox {

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            len = 0;
        }
        if (len == 0 || i + len > text.size()) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<uint8_t>(text[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += len;
    }
    return out;
}

std::u16string Utf16FromBytes(const uint8_t* bytes, size_t size) {
    std::u16string out(size / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return out;
}

std::string Utf16ToBytes(std::u16string_view text) {
    std::string out(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = char(text[i] & 0xFF);
        out[2 * i + 1] = char(text[i] >> 8);
    }
    return out;
}

namespace {

std::mutex g_codePageMutex;
std::string g_codePage;
// Raised by every change of the code page, so that each thread resolves the name again.
std::atomic<uint64_t> g_nGeneration{1};

std::string CurrentCodePage() {
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    if (g_codePage.empty()) {
        const char* env = std::getenv("TARNWICK_ANSI_CODEPAGE");
        g_codePage = (env && *env) ? env : "WINDOWS-1252";
    }
    return g_codePage;
}

// The ANSI code page as this thread last resolved its name: a name of a Windows code page
// takes the server's table, any other the converter of that name.
struct STAnsiCodec {
    uint64_t nGeneration = 0;
    const CCodePageTable* pTable = nullptr;
    CNamedConverter* pConverter = nullptr;
};

STAnsiCodec& AnsiCodec() {
    thread_local STAnsiCodec codec;
    const uint64_t generation = g_nGeneration.load(std::memory_order_acquire);
    if (codec.nGeneration != generation) {
        const std::string name = CurrentCodePage();
        codec.pTable = CCodePageTable::Named(name);
        codec.pConverter = codec.pTable ? nullptr : &CNamedConverter::For(name);
        codec.nGeneration = generation;
    }
    return codec;
}

}  // namespace

void CAnsiCodePage::SetAnsiCodePage(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    g_codePage = name;
    g_nGeneration.fetch_add(1, std::memory_order_release);
}

std::string CAnsiCodePage::GetAnsiCodePage() { return CurrentCodePage(); }

std::u16string CAnsiCodePage::Widen(const uint8_t* bytes, size_t size) {
    std::u16string out;
    if (size == 0) return out;
    if (AsciiPrefix(bytes, size) == size) {
        out.assign(bytes, bytes + size);
        return out;
    }
    const STAnsiCodec& codec = AnsiCodec();
    if (codec.pTable) {
        codec.pTable->Widen(bytes, size, out);
        return out;
    }
    return codec.pConverter->Widen(bytes, size);
}

std::string CAnsiCodePage::Narrow(std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    bool ascii = true;
    for (char16_t c : text) ascii = ascii && c < 0x80;
    if (ascii) {
        out.assign(text.begin(), text.end());
        return out;
    }
    const STAnsiCodec& codec = AnsiCodec();
    return codec.pTable ? codec.pTable->Narrow(text) : codec.pConverter->Narrow(text);
}

}  // namespace ferrox
