#include "salvage/GuessedColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "catalog/StorageTypes.h"
#include "pages/ByteOrder.h"

namespace ferrox {

namespace {

using namespace xtype;

constexpr double kReject = -std::numeric_limits<double>::infinity();
// Limits that keep the search quick: the widest fixed part cut and the records it weighs.
constexpr size_t kMaxFixedBytes = 512;
constexpr size_t kMaxRecords = 400;
constexpr int32_t kTicksPerDay = 25920000;      // datetime: 1/300 s
constexpr uint16_t kMinutesPerDay = 1440;        // smalldatetime
constexpr int32_t kFirstDateTimeDay = -53690;   // 1753-01-01
constexpr int32_t kLastDateTimeDay = 2958463;   // 9999-12-31
// Days in which real dates mostly lie: 1949 to 2119 as datetime days, 1800 to 2100 as date days.
constexpr int32_t kLikelyFirstDateTimeDay = 18000;
constexpr int32_t kLikelyLastDateTimeDay = 80000;
constexpr uint32_t kLikelyFirstDate = 657000;
constexpr uint32_t kLikelyLastDate = 767000;
constexpr uint32_t kLastDate = 3652058;  // 9999-12-31 in days from 0001-01-01

bool AllZero(const uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// The pieces are weighed by how much likelier their values are under the type than as random
// bytes: log P(value | type) + 8 ln 2 per byte. Each type's P is a plain model of what real
// columns hold: integers of any magnitude alike (log-uniform), a NULL or zero often, money in
// whole cents, dates mostly in the last two centuries, times of day often midnight.
constexpr double kLn2 = 0.69314718055994531;
constexpr double kZero = 0.3;  // zero or NULL (whose bytes are zero)

// signChance: of the value's sign (1 for unsigned types).
double LogMagnitude(uint64_t magnitude, int bits, double signChance = 1.0) {
    int k = 0;
    while (k < 63 && (magnitude >> (k + 1))) ++k;
    const double logUniform = -std::log(double(bits)) - k * kLn2 + std::log(signChance);
    // A fifth of the columns hold values of any size (hashes, flags packed into integers).
    return std::log(0.8 * std::exp(logUniform) + 0.2 * std::exp(-bits * kLn2));
}

// Integers in real columns are mostly positive (keys, counts, quantities).
constexpr double kNegative = 0.1;

double LogInteger(int64_t v, int bits) {
    const uint64_t magnitude = v < 0 ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
    return std::log(1 - kZero) + LogMagnitude(magnitude, bits, v < 0 ? kNegative : 1 - kNegative);
}

double LogChance(double p) { return std::log(p); }

// Floating-point values in real tables are mostly short decimals (0.05, 1.125, 19.99): a value
// that prints exactly in a few digits is far likelier under the type than its bits alone say.
// About 2.7 x 10^(digits-1) such values fall in each binade.
constexpr double kShortPerBinade4 = 2.7e3;
constexpr double kShortPerBinade7 = 2.7e6;
bool IsShortDecimal(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return std::strtod(text, nullptr) == value;
}
bool IsShortDecimal(float value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, double(value));
    return std::strtof(text, nullptr) == value;
}

// log P of a non-zero value; -infinity when the bytes cannot be one.
double LogNumber(uint8_t type, const uint8_t* p) {
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    const double nonZero = std::log(1 - kZero);
    switch (type) {
    case kTinyInt: return nonZero + LogMagnitude(p[0], 8);
    case kSmallInt: return LogInteger(LoadI16(p), 16);
    case kInt: return LogInteger(LoadI32(p), 32);
    case kBigInt: return LogInteger(static_cast<int64_t>(LoadU64(p)), 64);
    case kMoney: {
        const auto v = static_cast<int64_t>(LoadU64(p));
        const double any = std::exp(LogInteger(v, 64));
        // Prices in whole cents, or in all four decimals.
        return v % 100 == 0 ? std::log(0.6 * std::exp(LogInteger(v / 100, 64)) + 0.4 * any) : std::log(0.4 * any);
    }
    case kReal: {
        float f;
        std::memcpy(&f, p, 4);
        if (!std::isnormal(f)) return kNone;
        const int e = (LoadU32(p) >> 23) & 0xFF;
        if (IsShortDecimal(f, 4)) return nonZero + std::log(0.6 / (64 * kShortPerBinade4));
        return nonZero + (e >= 97 && e <= 160 ? std::log(0.35 / 2 / 64) - 23 * kLn2 : std::log(0.05) - 32 * kLn2);
    }
    case kFloat: {
        double d;
        std::memcpy(&d, p, 8);
        if (!std::isnormal(d)) return kNone;
        const int e = int((LoadU64(p) >> 52) & 0x7FF);
        if (e >= 993 && e <= 1073 && IsShortDecimal(d, 7)) return nonZero + std::log(0.6 / (81 * kShortPerBinade7));
        return nonZero + (e >= 993 && e <= 1073 ? std::log(0.35 / 2 / 81) - 52 * kLn2 : std::log(0.05) - 64 * kLn2);
    }
    case kSmallDateTime: {
        const uint16_t minutes = LoadU16(p);
        const uint16_t days = LoadU16(p + 2);
        if (minutes >= kMinutesPerDay) return kNone;
        return nonZero + LogChance(minutes == 0 ? 0.3 : 0.7 / (kMinutesPerDay - 1)) +
               LogChance(days >= kLikelyFirstDateTimeDay ? 0.95 / (65536 - kLikelyFirstDateTimeDay)
                                                         : 0.05 / kLikelyFirstDateTimeDay);
    }
    case kDateTime: {
        const int32_t ticks = LoadI32(p);
        const int32_t days = LoadI32(p + 4);
        if (ticks < 0 || ticks >= kTicksPerDay || days < kFirstDateTimeDay || days > kLastDateTimeDay) return kNone;
        return nonZero + LogChance(ticks == 0 ? 0.3 : 0.7 / kTicksPerDay) +
               LogChance(days >= kLikelyFirstDateTimeDay && days <= kLikelyLastDateTimeDay
                             ? 0.95 / (kLikelyLastDateTimeDay - kLikelyFirstDateTimeDay)
                             : 0.05 / (kLastDateTimeDay - kFirstDateTimeDay));
    }
    case kDate: {
        const uint32_t days = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        if (days > kLastDate) return kNone;
        return nonZero + LogChance(days >= kLikelyFirstDate && days <= kLikelyLastDate
                                       ? 0.95 / (kLikelyLastDate - kLikelyFirstDate)
                                       : 0.05 / kLastDate);
    }
    case kUniqueIdentifier:
        // NEWID() values carry version 4 and the RFC variant in six of their bits.
        return nonZero + ((p[7] & 0xF0) == 0x40 && (p[8] & 0xC0) == 0x80 ? std::log(0.8) - 122 * kLn2
                                                                          : std::log(0.2) - 128 * kLn2);
    default: return kNone;
    }
}

double LogDecimal(const uint8_t* p, int32_t width) {
    if (p[0] > 1) return -std::numeric_limits<double>::infinity();  // the sign byte: 1 is positive
    uint64_t magnitude = 0;
    // The magnitude's top bytes decide its size; beyond 8 bytes they are rare enough to count alike.
    for (int32_t i = std::min<int32_t>(width - 1, 8); i >= 1; --i) magnitude = (magnitude << 8) | p[i];
    const int bits = (width - 1) * 8;
    const bool beyond = width > 9 && !AllZero(p + 9, width - 9);
    return std::log(1 - kZero) + std::log(p[0] == 1 ? 0.95 : 0.05) +
           (beyond ? -bits * kLn2 : LogMagnitude(magnitude, std::min(bits, 64)));
}

// Each type with how often it is met among the fixed-length columns of real tables (log): with
// few records the commoner type wins, with many the values decide.
struct STNumberType {
    uint8_t nType;
    int32_t nWidth;
    bool bCommon;
    double logPrior;
};
constexpr STNumberType kNumberTypes[] = {
    {kTinyInt, 1, true, -3.6},         {kSmallInt, 2, true, -3.1},  {kInt, 4, true, -0.9},
    {kReal, 4, false, -6.5},           {kSmallDateTime, 4, false, -6.0}, {kMoney, 8, true, -3.8},
    {kDateTime, 8, true, -2.2},        {kBigInt, 8, false, -5.0},   {kFloat, 8, false, -4.6},
    {kUniqueIdentifier, 16, false, -3.4}, {kDate, 3, false, -6.5},
};
constexpr double kLogPriorDecimal = -5.3;
constexpr double kLogPriorBit = -2.8;
constexpr double kLogPriorChar = -2.8;
constexpr double kLogPriorNChar = -4.0;
constexpr double kLogPriorBinary = -4.7;

bool IsCharByte(uint8_t b) { return b >= 0x20 ? b != 0x7F : (b == '\t' || b == '\r' || b == '\n'); }
bool IsBadUnit(uint16_t u) { return u < 0x20 ? !(u == '\t' || u == '\r' || u == '\n') : (u >= 0xD800 && u <= 0xDFFF); }

double LogCharByte(uint8_t b) { return b == ' ' ? std::log(1.0 / 8) : b < 0x80 ? std::log(1.0 / 80) : std::log(1.0 / 400); }
double LogUnit(uint16_t u) {
    if (u == 0x20) return std::log(1.0 / 8);
    if (u < 0x80) return std::log(1.0 / 80);
    if (u < 0x100) return std::log(1.0 / 400);
    return std::log(1.0 / 20000);
}

enum ETextClass : uint8_t { kSpaceClass, kDigitClass, kLetterClass, kOtherClass };
uint8_t ClassOf(uint8_t b) {
    if (b == ' ') return kSpaceClass;
    if (b >= '0' && b <= '9') return kDigitClass;
    if ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') return kLetterClass;
    return kOtherClass;
}

// One way to read a piece of the fixed part.
struct STPiece {
    uint8_t nType = 0;
    int32_t nWidth = 0;
    int32_t nColumns = 1;  // a byte of bit columns holds several
    uint8_t nPrecision = 0;
    double score = 0;
};

// Sums over byte ranges of each record's fixed part, so that a text piece of any length is
// weighed in one pass over the records.
class CFixedPartCut {
public:
    CFixedPartCut(const std::vector<const STSampledRecord*>& records, int32_t width, const STGuessOptions& options)
        : m_records(records), m_nWidth(width), m_nStride(size_t(width) + 2), m_options(options) {
        const size_t n = records.size() * m_nStride;
        m_nonZero.assign(n, 0);
        m_badChar.assign(n, 0);
        m_lastText.assign(n, -1);
        m_charLog.assign(n, 0);
        m_badUnit.assign(n, 0);
        m_unitLog.assign(n, 0);
        m_lastTextUnit.assign(n, -1);
        for (size_t r = 0; r < records.size(); ++r) {
            const uint8_t* b = records[r]->fixed.data();
            const size_t o = r * m_nStride;
            for (int32_t i = 0; i < width; ++i) {
                m_nonZero[o + i + 1] = m_nonZero[o + i] + (b[i] != 0);
                m_badChar[o + i + 1] = m_badChar[o + i] + !IsCharByte(b[i]);
                m_charLog[o + i + 1] = m_charLog[o + i] + (IsCharByte(b[i]) ? LogCharByte(b[i]) : 0.0);
                m_lastText[o + i + 1] = b[i] != ' ' ? i : m_lastText[o + i];
            }
            // UTF-16 units starting at i, summed with stride 2 (index i + 2 holds the sums up to unit i).
            for (int32_t i = 0; i + 1 < width; ++i) {
                const uint16_t u = LoadU16(b + i);
                const size_t from = o + size_t(i), to = o + size_t(i) + 2;
                m_badUnit[to] = m_badUnit[from] + IsBadUnit(u);
                m_unitLog[to] = m_unitLog[from] + (IsBadUnit(u) ? 0.0 : LogUnit(u));
                m_lastTextUnit[to] = u != 0x20 ? i : m_lastTextUnit[from];
            }
        }
    }

    // The pieces that may start at byte a.
    std::vector<STPiece> PiecesAt(int32_t a) const {
        std::vector<STPiece> pieces;
        for (const STNumberType& t : kNumberTypes) {
            if (t.nType == kDate && !m_options.bTypes2008) continue;
            if (a + t.nWidth > m_nWidth) continue;
            const double s = Weigh(a, t.nWidth, [&](const uint8_t* p) { return LogNumber(t.nType, p); }, !t.bCommon);
            if (s != kReject) pieces.push_back({t.nType, t.nWidth, 1, 0, s + t.logPrior});
        }
        for (int32_t width : {5, 9, 13, 17}) {
            if (a + width > m_nWidth) continue;
            const double s = Weigh(a, width, [&](const uint8_t* p) { return LogDecimal(p, width); }, true);
            if (s != kReject) pieces.push_back({kDecimal, width, 1, DecimalPrecision(width), s + kLogPriorDecimal});
        }
        AddBitPieces(a, pieces);
        for (int32_t width = 1; a + width <= m_nWidth; ++width) {
            const double c = CharPieceScore(a, width);
            if (c != kReject) pieces.push_back({kChar, width, 1, 0, c + kLogPriorChar});
            if (width % 2 == 0) {
                const double n = NCharPieceScore(a, width);
                if (n != kReject) pieces.push_back({kNChar, width, 1, 0, n + kLogPriorNChar});
            }
        }
        // Bytes nothing else reads: binary, at a cost, so that it is the last resort.
        for (int32_t width = 1; a + width <= m_nWidth && width <= 16; ++width)
            pieces.push_back({kBinary, width, 1, 0, -2.0 * double(m_records.size()) + kLogPriorBinary});
        return pieces;
    }

private:
    static uint8_t DecimalPrecision(int32_t width) { return width == 5 ? 9 : width == 9 ? 19 : width == 13 ? 28 : 38; }

    bool IsZero(size_t r, int32_t a, int32_t b) const {
        return m_nonZero[r * m_nStride + size_t(b)] == m_nonZero[r * m_nStride + size_t(a)];
    }

    // The sum over the records of log P + 8 ln 2 per byte; zero bytes read as zero or NULL.
    // A type less common than the integers, datetime and money is taken only on the evidence of
    // a value: a piece that is zero throughout says nothing of its type.
    template <class LogP>
    double Weigh(int32_t a, int32_t width, LogP logP, bool needsValue = false) const {
        double sum = 0;
        bool anyValue = false;
        for (size_t r = 0; r < m_records.size(); ++r) {
            const bool zero = IsZero(r, a, a + width);
            anyValue = anyValue || !zero;
            const double lp = zero ? std::log(kZero) : logP(m_records[r]->fixed.data() + a);
            if (lp == -std::numeric_limits<double>::infinity()) return kReject;
            sum += lp + 8 * width * kLn2;
        }
        return needsValue && !anyValue ? kReject : sum;
    }

    // A byte of bit columns: each bit set now and then; bits no record sets cost a little each.
    // A byte of bit columns: each bit set now and then. The bits above the columns may hold
    // one constant pattern (a bit column dropped since, say), never values that change.
    void AddBitPieces(int32_t a, std::vector<STPiece>& pieces) const {
        constexpr double kConstantHighBits = 4.0;
        std::vector<size_t> ones(8, 0);
        for (const STSampledRecord* r : m_records)
            for (int bit = 0; bit < 8; ++bit) ones[size_t(bit)] += (r->fixed[size_t(a)] >> bit) & 1;
        const size_t n = m_records.size();
        double logP = 0;
        for (int32_t m = 1; m <= 8; ++m) {
            const double k = double(ones[size_t(m - 1)]);
            logP += k * std::log(0.3) + (double(n) - k) * std::log(0.7);
            bool constantAbove = true, anyAbove = false;
            for (int bit = m; bit < 8; ++bit) {
                constantAbove = constantAbove && (ones[size_t(bit)] == 0 || ones[size_t(bit)] == n);
                anyAbove = anyAbove || ones[size_t(bit)] != 0;
            }
            if (!constantAbove) continue;
            pieces.push_back({kBit, 1, m, 0,
                              logP + 8 * kLn2 * double(n) + m * kLogPriorBit - (anyAbove ? kConstantHighBits : 0.0)});
        }
    }

    // Text changes kind of character where a column ends: evidence of an edge.
    double Edges(const uint8_t* p, int32_t a, int32_t b) const {
        double s = 0;
        if (a > 0 && ClassOf(p[a - 1]) != ClassOf(p[a])) s += kLn2;
        if (b < m_nWidth && ClassOf(p[b - 1]) != ClassOf(p[b])) s += kLn2;
        return s;
    }

    // The sum over the records of a text piece's per-record score; zero bytes read as NULL, and
    // a piece zero in every record is no text at all.
    template <class PerRecord>
    double WeighText(int32_t a, int32_t width, PerRecord perRecord) const {
        double sum = 0;
        bool anyValue = false;
        for (size_t r = 0; r < m_records.size(); ++r) {
            if (IsZero(r, a, a + width)) {
                sum += std::log(kZero) + 8 * width * kLn2;
                continue;
            }
            anyValue = true;
            const double s = perRecord(r, r * m_nStride, a + width);
            if (s == kReject) return kReject;
            sum += s + 8 * width * kLn2;
        }
        return anyValue ? sum : kReject;
    }

    // A char value: its text, then blanks to the column's width.
    double CharPieceScore(int32_t a, int32_t width) const {
        return WeighText(a, width, [&](size_t r, size_t o, int32_t b) {
            if (m_badChar[o + size_t(b)] != m_badChar[o + size_t(a)]) return kReject;
            const int32_t end = std::max(a, m_lastText[o + size_t(b)] + 1);
            const double text = m_charLog[o + size_t(end)] - m_charLog[o + size_t(a)];
            return -std::log(double(width) + 1) + text + Edges(m_records[r]->fixed.data(), a, b);
        });
    }

    double NCharPieceScore(int32_t a, int32_t width) const {
        return WeighText(a, width, [&](size_t, size_t o, int32_t b) {
            // Units at a, a + 2 ... b - 2: the sums at b and at a hold those of the same parity.
            if (m_badUnit[o + size_t(b)] != m_badUnit[o + size_t(a)]) return kReject;
            const int32_t last = m_lastTextUnit[o + size_t(b)];
            const int32_t end = last >= a ? last + 2 : a;
            const double text = m_unitLog[o + size_t(end)] - m_unitLog[o + size_t(a)];
            return -std::log(double(width / 2) + 1) + text;
        });
    }

    const std::vector<const STSampledRecord*>& m_records;
    int32_t m_nWidth;
    size_t m_nStride;
    const STGuessOptions& m_options;
    std::vector<int32_t> m_nonZero, m_badChar, m_lastText, m_badUnit, m_lastTextUnit;
    std::vector<double> m_charLog, m_unitLog;
};

// A fixed column of the cut: its offset from the first fixed byte, and a bit column's bit.
struct STFixedColumn {
    STPiece piece;
    int32_t nStart = 0;
    uint8_t nBitPos = 0;
};

// The cut of the fixed part into exactly `columns` columns whose pieces score best.
bool CutFixedPart(const std::vector<const STSampledRecord*>& records, int32_t width, int32_t columns,
                  const STGuessOptions& options, std::vector<STFixedColumn>& out) {
    out.clear();
    if (width == 0) return columns == 0;
    if (columns <= 0) return false;
    CFixedPartCut cut(records, width, options);
    const size_t k = size_t(columns) + 1;
    std::vector<double> best(size_t(width + 1) * k, kReject);
    struct STStep {
        int32_t nFrom = -1;
        STPiece piece;
    };
    std::vector<STStep> step(size_t(width + 1) * k);
    best[0] = 0;
    for (int32_t a = 0; a < width; ++a) {
        bool reached = false;
        for (size_t c = 0; c < k; ++c) reached = reached || best[size_t(a) * k + c] != kReject;
        if (!reached) continue;
        for (const STPiece& piece : cut.PiecesAt(a)) {
            const int32_t b = a + piece.nWidth;
            for (size_t c = 0; c + size_t(piece.nColumns) < k; ++c) {
                const double from = best[size_t(a) * k + c];
                if (from == kReject) continue;
                const size_t to = size_t(b) * k + c + size_t(piece.nColumns);
                if (from + piece.score > best[to]) {
                    best[to] = from + piece.score;
                    step[to] = {a, piece};
                }
            }
        }
    }
    size_t at = size_t(width) * k + size_t(columns);
    if (best[at] == kReject) return false;
    std::vector<STFixedColumn> reversed;
    int32_t b = width;
    size_t c = size_t(columns);
    while (b > 0) {
        const STStep& s = step[size_t(b) * k + c];
        for (int32_t m = s.piece.nColumns - 1; m >= 0; --m)
            reversed.push_back({s.piece, s.nFrom, static_cast<uint8_t>(m)});
        c -= size_t(s.piece.nColumns);
        b = s.nFrom;
    }
    out.assign(reversed.rbegin(), reversed.rend());
    return true;
}

bool FixedValueSet(const STSampledRecord& r, const STFixedColumn& f) {
    const uint8_t* p = r.fixed.data() + f.nStart;
    if (f.piece.nType == kBit) return (p[0] >> f.nBitPos) & 1;
    return !AllZero(p, f.piece.nWidth);
}

bool NullAt(const STSampledRecord& r, int32_t place) {
    return size_t(place) > r.nulls.size() || r.nulls[size_t(place - 1)];
}

// What placing a column at a null-bitmap place costs: a NULL over a value that is there counts
// against it, a NULL over an empty value slightly for it.
double FixedPlaceCost(const std::vector<const STSampledRecord*>& records, const STFixedColumn& f, int32_t place) {
    double cost = 0;
    for (const STSampledRecord* r : records)
        if (NullAt(*r, place)) cost += FixedValueSet(*r, f) ? 1.0 : -0.1;
    return cost;
}

double VariablePlaceCost(const std::vector<const STSampledRecord*>& records, size_t k, int32_t place) {
    double cost = 0;
    for (const STSampledRecord* r : records) {
        const bool empty = k >= r->variable.size() || r->variable[k].bytes.empty();
        const bool null = NullAt(*r, place);
        if (null && !empty) cost += 100;  // a NULL never has bytes
        else if (null) cost -= 0.2;
        else if (empty) cost += 0.5;      // present but empty: possible, rare
    }
    return cost;
}

// Which places of the null bitmap are the variable columns: the fixed and the variable columns
// each keep their own order. Where nothing tells them apart the variable ones go last.
std::vector<bool> PlaceVariableColumns(const std::vector<const STSampledRecord*>& records,
                                       const std::vector<STFixedColumn>& fixed, size_t variable,
                                       const STGuessOptions& options, bool* certain) {
    // What the catalog still says of a column's kind outweighs any pattern of NULLs.
    constexpr double kKnownKind = 1000;
    auto isOneOf = [](const std::vector<int32_t>& ids, int32_t place) {
        return std::find(ids.begin(), ids.end(), place) != ids.end();
    };
    auto variableCost = [&](size_t k, int32_t place) {
        return VariablePlaceCost(records, k, place) + (isOneOf(options.fixedColumnIds, place) ? kKnownKind : 0.0);
    };
    auto fixedCost = [&](size_t i, int32_t place) {
        return FixedPlaceCost(records, fixed[i], place) + (isOneOf(options.variableColumnIds, place) ? kKnownKind : 0.0);
    };
    const size_t n = fixed.size() + variable;
    const size_t w = variable + 1;
    constexpr double kNone = std::numeric_limits<double>::infinity();
    std::vector<double> cost((n + 1) * w, kNone);
    cost[0] = 0;
    for (size_t p = 0; p < n; ++p) {
        for (size_t j = 0; j <= variable && j <= p; ++j) {
            const double from = cost[p * w + j];
            if (from == kNone) continue;
            const size_t i = p - j;  // fixed columns placed so far
            if (i < fixed.size()) {
                const double c = from + fixedCost(i, int32_t(p + 1));
                cost[(p + 1) * w + j] = std::min(cost[(p + 1) * w + j], c);
            }
            if (j < variable) {
                const double c = from + variableCost(j, int32_t(p + 1));
                cost[(p + 1) * w + j + 1] = std::min(cost[(p + 1) * w + j + 1], c);
            }
        }
    }
    // The cost of the best placement of the places after p, with j variable columns placed
    // before: with the costs before, it tells whether a place could as well hold the other kind.
    std::vector<double> after((n + 1) * w, kNone);
    after[n * w + variable] = 0;
    for (size_t p = n; p-- > 0;) {
        for (size_t j = 0; j <= variable && j <= p; ++j) {
            const size_t i = p - j;
            double best = kNone;
            if (i < fixed.size() && after[(p + 1) * w + j] != kNone)
                best = std::min(best, after[(p + 1) * w + j] + fixedCost(i, int32_t(p + 1)));
            if (j < variable && after[(p + 1) * w + j + 1] != kNone)
                best = std::min(best, after[(p + 1) * w + j + 1] + variableCost(j, int32_t(p + 1)));
            after[p * w + j] = best;
        }
    }
    std::vector<bool> isVariable(n, false);
    *certain = true;
    size_t j = variable;
    for (size_t p = n; p > 0; --p) {
        // Walking back, a tie goes to the variable column: variable columns end up last.
        bool takeVariable = false;
        if (j > 0) {
            const double viaVariable = cost[(p - 1) * w + j - 1];
            takeVariable = viaVariable != kNone &&
                           std::abs(viaVariable + variableCost(j - 1, int32_t(p)) - cost[p * w + j]) < 1e-9;
        }
        if (takeVariable) {
            isVariable[p - 1] = true;
            --j;
        }
    }
    // A place is certain when the best placement with the other kind there costs clearly more.
    constexpr double kMargin = 0.15;
    for (size_t p = 1; p <= n && *certain; ++p) {
        double asVariable = kNone, asFixed = kNone;
        for (size_t k = 0; k <= variable && k < p; ++k) {
            const double before = cost[(p - 1) * w + k];
            if (before == kNone) continue;
            if (k < variable && after[p * w + k + 1] != kNone)
                asVariable = std::min(asVariable, before + variableCost(k, int32_t(p)) + after[p * w + k + 1]);
            if (p - 1 - k < fixed.size() && after[p * w + k] != kNone)
                asFixed = std::min(asFixed, before + fixedCost(p - 1 - k, int32_t(p)) + after[p * w + k]);
        }
        if (asVariable != kNone && asFixed != kNone && std::abs(asVariable - asFixed) < kMargin) *certain = false;
    }
    return isVariable;
}

enum class ETextKind { kEmpty, kUnicode, kSingleByte, kBinary };

ETextKind KindOf(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return ETextKind::kEmpty;
    bool single = true;
    for (uint8_t b : bytes) single = single && IsCharByte(b);
    bool unicode = bytes.size() % 2 == 0;
    bool zeroHigh = false;
    for (size_t i = 0; unicode && i + 1 < bytes.size(); i += 2) {
        const uint16_t u = LoadU16(bytes.data() + i);
        if (u < 0x20 ? !(u == '\t' || u == '\r' || u == '\n') : (u >= 0xD800 && u <= 0xDFFF)) unicode = false;
        zeroHigh = zeroHigh || bytes[i + 1] == 0;
    }
    if (unicode && (zeroHigh || !single)) return ETextKind::kUnicode;
    if (single) return ETextKind::kSingleByte;
    return ETextKind::kBinary;
}

// The kind all values agree on: text of one kind when every value reads as it.
ETextKind CommonKind(const std::vector<const std::vector<uint8_t>*>& values) {
    size_t unicode = 0, single = 0, binary = 0, total = 0;
    for (const auto* v : values) {
        switch (KindOf(*v)) {
        case ETextKind::kEmpty: continue;
        case ETextKind::kUnicode: ++unicode; break;
        case ETextKind::kSingleByte: ++single; break;
        case ETextKind::kBinary: ++binary; break;
        }
        ++total;
    }
    if (total == 0) return ETextKind::kEmpty;
    if (binary) return ETextKind::kBinary;
    if (unicode == total) return ETextKind::kUnicode;
    // A value of even length in Latin letters reads as both; one of odd length only as 8-bit text.
    return ETextKind::kSingleByte;
}

bool IsBinaryXml(const std::vector<uint8_t>& bytes) { return bytes.size() >= 2 && bytes[0] == 0xDF && bytes[1] == 0xFF; }

STGuessedColumn VariableColumn(const std::vector<const STSampledRecord*>& records, size_t k) {
    std::vector<const std::vector<uint8_t>*> inRow, longStarts;
    bool offRow = false, pointers = true, anyValue = false, xml = true;
    for (const STSampledRecord* r : records) {
        if (k >= r->variable.size() || r->variable[k].bytes.empty()) continue;
        const STSampledValue& v = r->variable[k];
        anyValue = true;
        offRow = offRow || (v.bOffRow && v.bytes.size() != 16);
        // A text, ntext or image column keeps a 16-byte pointer that leads to a long value.
        pointers = pointers && v.bytes.size() == 16 && v.bLongRead;
        if (v.bLongRead) longStarts.push_back(&v.longStart);
        if (!v.bOffRow) inRow.push_back(&v.bytes);
        xml = xml && (v.bOffRow ? v.bLongRead && IsBinaryXml(v.longStart) : IsBinaryXml(v.bytes));
    }
    STGuessedColumn c;
    c.nOffset = static_cast<int16_t>(-int32_t(k + 1));
    if (anyValue && xml) {
        c.nType = kXml;
        c.nLength = -1;
        return c;
    }
    if (anyValue && pointers) {
        const ETextKind kind = CommonKind(longStarts);
        c.nType = kind == ETextKind::kUnicode ? kNText : kind == ETextKind::kSingleByte ? kText : kImage;
        c.nLength = 16;
        return c;
    }
    std::vector<const std::vector<uint8_t>*> all = inRow;
    if (offRow) all.insert(all.end(), longStarts.begin(), longStarts.end());
    const ETextKind kind = CommonKind(all);
    c.nType = kind == ETextKind::kUnicode ? kNVarChar : kind == ETextKind::kSingleByte ? kVarChar : kVarBinary;
    if (kind == ETextKind::kEmpty) c.nType = kNVarChar;
    // The declared length is lost with the definition: the widest the type allows in the row
    // (8000 bytes: nvarchar(4000)), (max) when values went off the row.
    constexpr int16_t kWidestInRow = 8000;
    c.nLength = offRow ? -1 : kWidestInRow;
    return c;
}

// A uniquifier is empty for the first row of each key and four bytes for the others.
bool HoldsUniquifier(const std::vector<const STSampledRecord*>& records) {
    for (const STSampledRecord* r : records) {
        if (r->variable.empty()) continue;
        const STSampledValue& v = r->variable.front();
        if (v.bOffRow || (!v.bytes.empty() && v.bytes.size() != 4)) return false;
    }
    return true;
}

}  // namespace

struct CColumnGuess::STState {
    std::vector<const STSampledRecord*> sample;
    std::vector<STSampledRecord> withoutUniquifier;  // the sample, when its first variable slot is set aside
    int32_t nSlotShift = 0;
    std::vector<STFixedColumn> fixed;
    std::vector<STGuessedColumn> variable;  // each variable column's type, whatever its place
    bool bCut = false;
};

CColumnGuess::CColumnGuess(const std::vector<STSampledRecord>& records, const STGuessOptions& options)
    : m_state(std::make_shared<STState>()) {
    if (records.empty()) return;
    const size_t width = records.front().fixed.size();
    size_t columns = 0, variable = 0;
    for (const STSampledRecord& r : records) {
        if (r.fixed.size() != width) return;
        columns = std::max(columns, r.nulls.size());
        variable = std::max(variable, r.variable.size());
    }
    if (width > kMaxFixedBytes || variable > columns) return;
    STState& state = *m_state;
    const size_t step = std::max<size_t>(1, records.size() / kMaxRecords);
    for (size_t i = 0; i < records.size() && state.sample.size() < kMaxRecords; i += step)
        state.sample.push_back(&records[i]);
    if (options.bUniquifier && variable > 0 && HoldsUniquifier(state.sample)) {
        // The first variable slot is the uniquifier of a clustered index that is not unique: no
        // column of the table, and no place in the null bitmap.
        for (const STSampledRecord* r : state.sample) {
            STSampledRecord copy = *r;
            if (!copy.variable.empty()) copy.variable.erase(copy.variable.begin());
            state.withoutUniquifier.push_back(std::move(copy));
        }
        state.sample.clear();
        for (const STSampledRecord& r : state.withoutUniquifier) state.sample.push_back(&r);
        state.nSlotShift = 1;
        --variable;
    }
    if (variable > columns) return;
    if (!CutFixedPart(state.sample, int32_t(width), int32_t(columns - variable), options, state.fixed)) return;
    for (size_t k = 0; k < variable; ++k) {
        STGuessedColumn c = VariableColumn(state.sample, k);
        c.nOffset = static_cast<int16_t>(c.nOffset - state.nSlotShift);
        state.variable.push_back(c);
    }
    state.bCut = true;
}

size_t CColumnGuess::GetColumnCount() const { return m_state->bCut ? m_state->fixed.size() + m_state->variable.size() : 0; }

std::vector<uint8_t> CColumnGuess::GetFixedTypes() const {
    std::vector<uint8_t> types;
    for (const STFixedColumn& f : m_state->fixed) types.push_back(f.piece.nType);
    return types;
}

std::vector<STGuessedColumn> CColumnGuess::Columns(const STGuessOptions& options, STGuessQuality* quality) const {
    const STState& state = *m_state;
    if (!state.bCut) return {};
    bool certain = false;
    const std::vector<bool> isVariable =
        PlaceVariableColumns(state.sample, state.fixed, state.variable.size(), options, &certain);
    if (!certain && options.bCertainPlacesOnly) return {};
    if (quality) {
        quality->bPlacesCertain = certain;
        quality->placeCost = 0;
        size_t i = 0, k = 0;
        for (size_t p = 0; p < isVariable.size(); ++p)
            quality->placeCost += isVariable[p] ? VariablePlaceCost(state.sample, k++, int32_t(p + 1))
                                                : FixedPlaceCost(state.sample, state.fixed[i++], int32_t(p + 1));
    }
    std::vector<STGuessedColumn> guessed;
    size_t nextFixed = 0, nextVariable = 0;
    for (size_t p = 0; p < isVariable.size(); ++p) {
        STGuessedColumn c;
        if (isVariable[p]) {
            c = state.variable[nextVariable++];
        } else {
            const STFixedColumn& f = state.fixed[nextFixed++];
            c.nType = f.piece.nType;
            c.nLength = static_cast<int16_t>(f.piece.nWidth);
            c.nOffset = static_cast<int16_t>(4 + f.nStart);
            c.nBitPos = f.nBitPos;
            c.nPrecision = f.piece.nPrecision;
        }
        c.nNullBit = static_cast<int16_t>(p + 1);
        guessed.push_back(c);
    }
    return guessed;
}

std::vector<STGuessedColumn> GuessColumns(const std::vector<STSampledRecord>& records, const STGuessOptions& options,
                                          STGuessQuality* quality) {
    return CColumnGuess(records, options).Columns(options, quality);
}

std::string GuessedTypeName(const STGuessedColumn& c) {
    static const std::map<uint8_t, const char*> kNames = {
        {kUniqueIdentifier, "uniqueidentifier"}, {kDate, "date"}, {kTinyInt, "tinyint"}, {kSmallInt, "smallint"},
        {kInt, "int"}, {kSmallDateTime, "smalldatetime"}, {kReal, "real"}, {kMoney, "money"},
        {kDateTime, "datetime"}, {kFloat, "float"}, {kNText, "ntext"}, {kText, "text"}, {kImage, "image"},
        {kBit, "bit"}, {kDecimal, "decimal"}, {kBigInt, "bigint"}, {kVarBinary, "varbinary"},
        {kVarChar, "varchar"}, {kBinary, "binary"}, {kChar, "char"}, {kNVarChar, "nvarchar"}, {kNChar, "nchar"},
        {kXml, "xml"}};
    const auto it = kNames.find(c.nType);
    std::string name = it == kNames.end() ? "binary" : it->second;
    switch (c.nType) {
    case kChar: case kBinary: return name + "(" + std::to_string(c.nLength) + ")";
    case kNChar: return name + "(" + std::to_string(c.nLength / 2) + ")";
    case kVarChar: case kVarBinary:
        return name + (c.nLength < 0 ? "(max)" : "(" + std::to_string(c.nLength) + ")");
    case kNVarChar: return name + (c.nLength < 0 ? "(max)" : "(" + std::to_string(c.nLength / 2) + ")");
    case kDecimal: return name + "(" + std::to_string(c.nPrecision) + ", " + std::to_string(c.nScale) + ")";
    default: return name;
    }
}

}  // namespace ferrox
