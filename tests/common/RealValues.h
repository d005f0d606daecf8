#pragma once
// The canonical value text of the rows files of the real database files (expected/NAME.rows.json.gz)
// and what reads them, free of any test framework: shared by the tests and the benchmarks.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "catalog/StorageTypes.h"

namespace realrows {

// The expected rows ship gzip-compressed.
inline std::string ReadGzip(const std::string& path) {
    std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
    std::string text;
    if (!file) return text;
    char buffer[1 << 16];
    for (int got; (got = gzread(file.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    return text;
}

// Floating-point texts are compared by the value they read back as: every writer and the rows
// file write a shortest round-trip text, but may pick fixed or exponent notation differently
// ("1e-05" / "0.00001").
template <class T>
std::string ValueText(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const T value = std::is_same_v<T, float> ? std::strtof(begin, &end) : std::strtod(begin, &end);
    if (end == begin || *end != '\0') return "unreadable number '" + text + "'";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

inline std::string LowerHex(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

inline bool IsBinaryType(uint8_t type) {
    using namespace ferrox::xtype;
    return type == kBinary || type == kVarBinary || type == kImage || type == kClrType || type == kTimestamp;
}

}  // namespace realrows
