#include "TestTypes.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "TestCodePages.h"
#include "TestRecord.h"
#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"

namespace testdb {

namespace {

uint8_t DecimalLength(uint8_t prec) { return prec <= 9 ? 5 : prec <= 19 ? 9 : prec <= 28 ? 13 : 17; }

Bytes LittleEndian(uint64_t v, size_t n) {
    Bytes out(n, 0);
    for (size_t i = 0; i < n && i < 8; ++i) out[i] = uint8_t(v >> (8 * i));
    return out;
}

// Exact decimal text ("-12.34") to its magnitude scaled by 10^scale; false on junk and on
// magnitudes beyond 64 bits, which the writer does not store.
// Money fits 64 bits; a decimal of precision 38 needs 128.
template <typename Magnitude>
bool ParseScaled(const std::string& s, int scale, Magnitude& magnitude, bool& negative) {
    size_t i = 0;
    negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    Magnitude value = 0;
    int fracDigits = 0;
    bool any = false;
    auto push = [&value](char digit) {
        return !__builtin_mul_overflow(value, Magnitude(10), &value) &&
               !__builtin_add_overflow(value, Magnitude(digit - '0'), &value);
    };
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, any = true)
        if (!push(s[i])) return false;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, any = true) {
            if (fracDigits < scale) {
                if (!push(s[i])) return false;
                ++fracDigits;
            }
        }
    }
    if (!any || i != s.size()) return false;
    for (; fracDigits < scale; ++fracDigits)
        if (!push('0')) return false;
    magnitude = value;
    return true;
}

bool ParseDateTime(const std::string& s, int32_t& days, int64_t& ms) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, milli = 0;
    const int n = std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &sec, &milli);
    if (n < 3) return false;
    days = DayNumber(y, mo, d);
    ms = ((h * 60 + mi) * 60 + sec) * 1000LL + milli;
    return true;
}

// Text given as a string is in 1252, the code page of the default collation Latin1_General.
Bytes Narrow(const std::string& utf8) { return EncodeInCodePage(1252, utf8); }

Bytes Guid(const std::string& s, bool& ok) {
    unsigned a = 0, b = 0, c = 0, d[8] = {};
    const int n = std::sscanf(s.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d[0], &d[1], &d[2], &d[3],
                              &d[4], &d[5], &d[6], &d[7]);
    ok = n == 11;
    Bytes out = LittleEndian(a, 4);
    AppendBytes(out, LittleEndian(b, 2));
    AppendBytes(out, LittleEndian(c, 2));
    for (unsigned x : d) out.push_back(uint8_t(x));
    return out;
}

}  // namespace

STTestType Char(int16_t n) { return {175, 175, n, 0, 0}; }
STTestType VarChar(int16_t n) { return {167, 167, n, 0, 0}; }
STTestType NChar(int16_t n) { return {239, 239, static_cast<int16_t>(2 * n), 0, 0}; }
STTestType NVarChar(int16_t n) { return {231, 231, static_cast<int16_t>(n < 0 ? -1 : 2 * n), 0, 0}; }
STTestType Binary(int16_t n) { return {173, 173, n, 0, 0}; }
STTestType VarBinary(int16_t n) { return {165, 165, n, 0, 0}; }
STTestType Decimal(uint8_t p, uint8_t s) { return {106, 106, DecimalLength(p), p, s}; }
STTestType Numeric(uint8_t p, uint8_t s) { return {108, 108, DecimalLength(p), p, s}; }
STTestType Vector(int16_t elements, bool half) {
    return {165, 255, static_cast<int16_t>(8 + elements * (half ? 2 : 4)), 0, 0};
}

namespace {

Bytes VectorHeader(size_t elements, uint8_t elementType) {
    return {0xA9, 0x01, uint8_t(elements), uint8_t(elements >> 8), elementType, 0, 0, 0};
}

}  // namespace

Bytes VectorBytes(const std::vector<float>& elements) {
    Bytes out = VectorHeader(elements.size(), 0);
    for (float f : elements) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        AppendBytes(out, LittleEndian(bits, 4));
    }
    return out;
}

Bytes HalfVectorBytes(const std::vector<uint16_t>& halves) {
    Bytes out = VectorHeader(halves.size(), 1);
    for (uint16_t h : halves) AppendBytes(out, LittleEndian(h, 2));
    return out;
}

CTestValue CTestValue::Raw(Bytes bytes) {
    CTestValue v;
    v.m_eKind = EKind::kRaw;
    v.m_raw = std::move(bytes);
    return v;
}

CTestValue CTestValue::AddedLater() {
    CTestValue v;
    v.m_eKind = EKind::kAddedLater;
    return v;
}

std::string Letters(size_t n, char first) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 26);
    return s;
}

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

int32_t DayNumber(int year, int month, int day) {
    // Days from civil (proleptic Gregorian), shifted so that 1900-01-01 is day 0.
    auto civil = [](int y, int m, int d) {
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    return civil(year, month, day) - civil(1900, 1, 1);
}

Bytes EncodeValue(const STTestType& t, const CTestValue& v, bool* ok) {
    bool good = true;
    Bytes out;
    using K = CTestValue::EKind;
    if (v.GetKind() == K::kRaw) {
        out = v.GetRaw();
    } else {
        // A double given for a float column may lie far outside the integer range.
        const double d = v.GetDouble();
        const int64_t i = v.GetKind() != K::kDouble ? v.GetInt() : (std::fabs(d) < 9.0e18 ? static_cast<int64_t>(d) : 0);
        const bool isText = v.GetKind() == K::kString;
        switch (t.nXType) {
        case 48: out = LittleEndian(uint64_t(i), 1); break;
        case 52: out = LittleEndian(uint64_t(i), 2); break;
        case 56: out = LittleEndian(uint64_t(i), 4); break;
        case 127: out = LittleEndian(uint64_t(i), 8); break;
        case 104: out = {uint8_t(i ? 1 : 0)}; break;
        case 59: {
            const float f = static_cast<float>(v.GetKind() == K::kDouble ? v.GetDouble() : double(i));
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            out = LittleEndian(bits, 4);
            break;
        }
        case 62: {
            const double d = v.GetKind() == K::kDouble ? v.GetDouble() : double(i);
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            out = LittleEndian(bits, 8);
            break;
        }
        case 60:
        case 122: {
            int64_t units = i * 10000;
            bool neg = false;
            if (isText) {
                uint64_t magnitude = 0;
                good = ParseScaled(v.GetText(), 4, magnitude, neg) && magnitude <= (neg ? 1ull << 63 : INT64_MAX);
                // Negated in unsigned arithmetic so the smallest money value stays exact.
                units = static_cast<int64_t>(neg ? 0 - magnitude : magnitude);
            } else if (v.GetKind() == K::kDouble) {
                units = std::llround(v.GetDouble() * 10000.0);
            }
            out = LittleEndian(uint64_t(units), t.nXType == 60 ? 8 : 4);
            break;
        }
        case 106:
        case 108: {
            bool neg = i < 0;
            unsigned __int128 scaled = static_cast<uint64_t>(neg ? -i : i);
            if (isText) {
                good = ParseScaled(v.GetText(), t.nScale, scaled, neg);
            } else {
                for (int k = 0; k < t.nScale; ++k) scaled *= 10;
            }
            out = {uint8_t(neg ? 0 : 1)};
            for (int16_t k = 1; k < t.nLength; ++k, scaled >>= 8) out.push_back(static_cast<uint8_t>(scaled));
            break;
        }
        case 61:
        case 58: {
            int32_t days = 0;
            int64_t ms = 0;
            if (isText) good = ParseDateTime(v.GetText(), days, ms);
            else days = static_cast<int32_t>(i);
            if (t.nXType == 61) {
                out = LittleEndian(uint64_t((ms * 300 + 500) / 1000), 4);
                AppendBytes(out, LittleEndian(uint32_t(days), 4));
            } else {
                out = LittleEndian(uint64_t(ms / 60000), 2);
                AppendBytes(out, LittleEndian(uint64_t(days), 2));
            }
            break;
        }
        case 36: out = isText ? Guid(v.GetText(), good) : LittleEndian(uint64_t(i), 16); break;
        case 175: case 167: case 35:
            out = isText ? Narrow(v.GetText()) : Narrow(std::to_string(i));
            break;
        case 239: case 231: case 99: case 241:
            out = Utf16BytesFromUtf8(isText ? v.GetText() : std::to_string(i));
            break;
        default:  // binary, varbinary, image, timestamp, sql_variant: the text's bytes
            out = isText ? Bytes(v.GetText().begin(), v.GetText().end()) : LittleEndian(uint64_t(i), 8);
            break;
        }
    }
    // Fixed-length character and binary columns are padded as the server pads them.
    if (!t.IsVariable() && t.nLength > 0) {
        const uint8_t pad = (t.nXType == 175) ? ' ' : 0;
        if (t.nXType == 239) {
            while (out.size() + 1 < size_t(t.nLength)) AppendU16(out, u' ');
        }
        out.resize(static_cast<size_t>(t.nLength), pad);
    }
    if (ok) *ok = good;
    return out;
}

}  // namespace testdb
