#pragma once
// Temporary folders and whole-file reads for the export tests.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/TextCodec.h"

class CTempFolder {
public:
    CTempFolder() {
        char pattern[] = "/tmp/tarnwick_export_XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~CTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::u16string Path16() const { return ferrox::Utf8ToUtf16(m_path); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::u16string File16(const std::string& name) const { return ferrox::Utf8ToUtf16(File(name)); }

private:
    std::string m_path;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The text of a UTF-16LE file; the byte order mark must be there and is dropped.
inline std::u16string ReadUtf16File(const std::string& path, bool* hasBom = nullptr) {
    const std::string bytes = ReadBytes(path);
    const bool bom = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE;
    if (hasBom) *hasBom = bom;
    const size_t start = bom ? 2 : 0;
    return ferrox::Utf16FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + start, bytes.size() - start);
}

inline std::string Utf16Bytes(std::u16string_view text) { return ferrox::Utf16ToBytes(text); }
