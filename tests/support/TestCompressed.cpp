#include "TestCompressed.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "TestRecord.h"
#include "pages/ByteOrder.h"
#include "platform/ScsuText.h"
#include "records/CompressedFormat.h"

namespace testdb {

using namespace ferrox;

namespace {

// Unicode compression came with 2008 R2.
constexpr uint16_t kFirstScsuVersion = 661;
// SCSU's "change to window 0": a byte that changes nothing, which the server appends to an
// even SCSU form so that its length tells it from UTF-16 (always even).
constexpr uint8_t kScsuPad = 0x10;
constexpr size_t kPageRoom = page::kPageSize - page::kHeaderSize;
constexpr size_t kAnchorCandidates = 16;
constexpr uint32_t kMaxNumber = 0x7FFF;

int64_t LittleEndianSigned(const Bytes& b) {
    uint64_t v = 0;
    for (size_t i = b.size(); i-- > 0;) v = (v << 8) | b[i];
    const size_t bits = 8 * b.size();
    if (bits < 64 && bits > 0 && ((v >> (bits - 1)) & 1)) v |= ~uint64_t(0) << bits;
    return static_cast<int64_t>(v);
}

// The integer rule: the fewest bytes whose two's complement holds the value, big-endian,
// the top bit flipped; no bytes for 0.
Bytes CompressInteger(int64_t v) {
    if (v == 0) return {};
    int n = 1;
    while (n < 8 && (v < -(int64_t(1) << (8 * n - 1)) || v > (int64_t(1) << (8 * n - 1)) - 1)) ++n;
    uint64_t u = static_cast<uint64_t>(v);
    if (n < 8) u &= (uint64_t(1) << (8 * n)) - 1;
    u ^= uint64_t(1) << (8 * n - 1);
    Bytes out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[size_t(n - 1 - i)] = uint8_t(u >> (8 * i));
    return out;
}

Bytes CompressFloat(const Bytes& stored) {
    Bytes out(stored.rbegin(), stored.rend());
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

// vardecimal: sign and exponent byte, then the significant digits in 10-bit groups of three.
Bytes CompressDecimal(const Bytes& stored, uint8_t scale) {
    unsigned __int128 magnitude = 0;
    for (size_t i = stored.size(); i-- > 1;) magnitude = (magnitude << 8) | stored[i];
    if (magnitude == 0) return {};
    std::string digits;
    for (; magnitude; magnitude /= 10) digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
    const int exponent = int(digits.size()) - 1 - int(scale);
    digits.erase(digits.find_last_not_of('0') + 1);
    while (digits.size() % vardecimal::kGroupDigits) digits.push_back('0');
    Bytes out{uint8_t((stored[0] ? vardecimal::kPositive : 0) | uint8_t(exponent + vardecimal::kExponentBias))};
    uint32_t acc = 0;
    int bits = 0;
    for (size_t g = 0; g < digits.size(); g += 3) {
        const uint32_t group = uint32_t(std::stoi(digits.substr(g, 3)));
        acc = (acc << vardecimal::kGroupBits) | group;
        bits += vardecimal::kGroupBits;
        while (bits >= 8) {
            out.push_back(uint8_t(acc >> (bits - 8)));
            bits -= 8;
        }
    }
    if (bits > 0) out.push_back(uint8_t(acc << (8 - bits)));
    return out;
}

Bytes CompressUnicode(const Bytes& utf16, bool scsu) {
    if (!scsu || utf16.empty()) return utf16;
    std::u16string text;
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) text.push_back(char16_t(utf16[i] | (utf16[i + 1] << 8)));
    Bytes packed = ferrox::CompressScsu(text);
    if (packed.empty()) return utf16;
    if (packed.size() % 2 == 0) packed.push_back(kScsuPad);
    return packed.size() < utf16.size() ? packed : utf16;
}

Bytes StripTrailing(Bytes bytes, uint8_t pad) {
    while (!bytes.empty() && bytes.back() == pad) bytes.pop_back();
    return bytes;
}

Bytes StripTrailingBlanks16(Bytes bytes) {
    while (bytes.size() >= 2 && bytes[bytes.size() - 2] == ' ' && bytes.back() == 0) bytes.resize(bytes.size() - 2);
    return bytes;
}

bool AllZero(const Bytes& b) { return std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; }); }

// A value's row-compressed bytes from its uncompressed ones.
Bytes CompressValue(const STTestType& type, const Bytes& stored, bool scsu) {
    switch (type.nXType) {
    case 48: return stored.empty() || stored[0] == 0 ? Bytes{} : Bytes{stored[0]};
    case 52: case 56: case 127: case 60: case 122: case 61: case 58: case 189:
        return CompressInteger(LittleEndianSigned(stored));
    case 59: case 62: return CompressFloat(stored);
    case 106: case 108: return CompressDecimal(stored, type.nScale);
    case 175: return StripTrailing(stored, ' ');
    case 173: return StripTrailing(stored, 0);
    case 239: return CompressUnicode(StripTrailingBlanks16(stored), scsu);
    case 231: return type.nLength < 0 ? stored : CompressUnicode(stored, scsu);
    case 40: case 41: case 42: case 43: case 36: return AllZero(stored) ? Bytes{} : stored;
    default: return stored;
    }
}

uint8_t Descriptor(const STCdValue& v) {
    switch (v.eKind) {
    case STCdValue::kNull: return cd::kNull;
    case STCdValue::kBitTrue: return cd::kBitTrue;
    case STCdValue::kBitFalse: return cd::kEmpty;
    case STCdValue::kSymbol: return cd::kSymbol;
    case STCdValue::kBytes: break;
    }
    if (v.bComplex || v.bytes.size() > 8) return cd::kLong;
    return v.bytes.empty() ? cd::kEmpty : uint8_t(cd::kShortFirst + v.bytes.size() - 1);
}

size_t ShortSize(const STCdValue& v) {
    const uint8_t d = Descriptor(v);
    return (d >= cd::kShortFirst && d <= cd::kShortLast) || d == cd::kSymbol ? v.bytes.size() : 0;
}

size_t CommonPrefix(const Bytes& a, const Bytes& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

size_t NumberSize(size_t n) { return n < cd::kWideNumber ? 1 : 2; }

bool IsPlain(const STCdValue& v) { return v.eKind == STCdValue::kBytes && !v.bComplex; }

Bytes RowId(const STPageAddress& a) {
    Bytes out;
    AppendU32(out, a.nPage);
    AppendU16(out, a.nFile);
    AppendU16(out, a.nSlot);
    return out;
}

}  // namespace

Bytes VardecimalBytes(const STTestType& type, const Bytes& stored) { return CompressDecimal(stored, type.nScale); }

Bytes BuildSparseVector(const std::vector<std::pair<int16_t, Bytes>>& values) {
    Bytes out;
    AppendU16(out, sparse::kComplexId);
    AppendU16(out, uint16_t(values.size()));
    for (const auto& [id, bytes] : values) AppendU16(out, uint16_t(id));
    size_t end = sparse::kColumnIds + 4 * values.size();
    for (const auto& [id, bytes] : values) AppendU16(out, uint16_t(end += bytes.size()));
    for (const auto& [id, bytes] : values) AppendBytes(out, bytes);
    return out;
}

std::vector<STCdValue> CompressRow(CTestDatabase& db, CTestTable& table, const CTestRow& row) {
    const auto& cols = table.GetColumns();
    const bool scsu = db.GetDbiVersion() >= kFirstScsuVersion;
    std::vector<STCdValue> out(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        const STTestType& type = cols[i].type;
        const CTestValue none;
        const CTestValue& v = i < row.size() ? row[i] : none;
        if (v.IsNull()) continue;
        const Bytes stored = EncodeValue(type, v);
        STCdValue& c = out[i];
        if (type.IsBit()) {
            c.eKind = !stored.empty() && stored[0] ? STCdValue::kBitTrue : STCdValue::kBitFalse;
            continue;
        }
        c.eKind = STCdValue::kBytes;
        if (type.IsLob()) {
            c.bytes = db.StoreLongValue(table.GetTextUnit(), stored, v.GetShape());
            c.bComplex = true;
        } else if (v.IsOffRow()) {
            const bool isMax = type.nLength < 0;
            c.bytes = isMax ? db.StoreOffRow(table.GetTextUnit(), stored, cd::kInlineRoot)
                            : db.StoreOffRow(table.GetOverflowUnit(), stored, cd::kRowOverflowRoot);
            c.bComplex = true;
        } else {
            c.bytes = CompressValue(type, stored, scsu);
        }
    }
    return out;
}

Bytes BuildCdRecord(const std::vector<STCdValue>& values, uint8_t type, bool versionTag) {
    const uint32_t n = static_cast<uint32_t>(values.size());
    std::vector<uint8_t> descriptors(n);
    bool hasLong = false, hasComplex = false;
    for (uint32_t i = 0; i < n; ++i) {
        descriptors[i] = Descriptor(values[i]);
        hasLong |= descriptors[i] == cd::kLong;
        hasComplex |= values[i].bComplex;
    }
    Bytes out{uint8_t(cd::kCdFormat | (type << cd::kTypeShift) | (versionTag ? cd::kHasVersionTag : 0) |
                      (hasLong ? cd::kHasLongData : 0))};
    CTestPageCi::AppendNumber(out, n);
    for (uint32_t i = 0; i < n; i += 2)
        out.push_back(uint8_t(descriptors[i] | (i + 1 < n ? descriptors[i + 1] << 4 : 0)));
    // Short region: each cluster's length but the last's, then the short values.
    for (uint32_t c = 0; c < cd::ClusterArraySize(n); ++c) {
        size_t bytes = 0;
        for (uint32_t i = c * cd::kClusterColumns; i < std::min(n, (c + 1) * cd::kClusterColumns); ++i)
            bytes += ShortSize(values[i]);
        out.push_back(uint8_t(bytes));
    }
    for (const STCdValue& v : values)
        if (ShortSize(v)) AppendBytes(out, v.bytes);
    if (hasLong) {
        out.push_back(uint8_t(cd::kLongTwoByteOffsets | (hasComplex ? cd::kLongHasComplex : 0)));
        Bytes ends, data;
        for (uint32_t i = 0; i < n; ++i) {
            if (descriptors[i] != cd::kLong) continue;
            AppendBytes(data, values[i].bytes);
            AppendU16(ends, uint16_t(data.size() | (values[i].bComplex ? cd::kLongComplex : 0)));
        }
        AppendU16(out, uint16_t(ends.size() / 2));
        AppendBytes(out, ends);
        for (uint32_t c = 0; c < cd::ClusterArraySize(n); ++c) {
            uint8_t count = 0;
            for (uint32_t i = c * cd::kClusterColumns; i < std::min(n, (c + 1) * cd::kClusterColumns); ++i)
                count = uint8_t(count + (descriptors[i] == cd::kLong));
            out.push_back(count);
        }
        AppendBytes(out, data);
    }
    if (versionTag)
        for (uint32_t i = 0; i < cd::kVersionTagSize; ++i) out.push_back(uint8_t(0xA0 + i));
    return out;
}

Bytes BuildCdForwardingStub(const STPageAddress& target) {
    Bytes out{uint8_t(cd::kCdFormat | (cd::kForwarding << cd::kTypeShift))};
    AppendBytes(out, RowId(target));
    return out;
}

STCdValue BackPointer(const STPageAddress& stub) {
    STCdValue v;
    v.eKind = STCdValue::kBytes;
    v.bComplex = true;
    AppendU16(v.bytes, cd::kBackPointer);
    AppendBytes(v.bytes, RowId(stub));
    return v;
}

// ---------------------------------------------------------------- page compression

void CTestPageCi::AppendNumber(Bytes& out, uint32_t value) {
    value = std::min(value, kMaxNumber);
    if (value < cd::kWideNumber) {
        out.push_back(uint8_t(value));
    } else {
        out.push_back(uint8_t(cd::kWideNumber | (value >> 8)));
        out.push_back(uint8_t(value));
    }
}

Bytes CTestPageCi::PrefixCode(const Bytes& anchor, const Bytes& value) {
    if (value == anchor) return {};
    const size_t shared = std::min<size_t>(CommonPrefix(anchor, value), kMaxNumber);
    Bytes out;
    AppendNumber(out, uint32_t(shared));
    out.insert(out.end(), value.begin() + std::ptrdiff_t(shared), value.end());
    return out;
}

void CTestPageCi::Choose(const std::vector<std::vector<STCdValue>>& rows, bool anchors, bool dictionary) {
    size_t columns = 0;
    for (const auto& r : rows) columns = std::max(columns, r.size());
    m_anchors.assign(columns, std::nullopt);
    m_entries.clear();
    m_index.clear();
    for (size_t c = 0; anchors && c < columns; ++c) {
        // The anchor that saves most over the page's values, among its first distinct ones.
        std::vector<Bytes> candidates;
        for (const auto& r : rows)
            if (c < r.size() && IsPlain(r[c]) && candidates.size() < kAnchorCandidates &&
                std::find(candidates.begin(), candidates.end(), r[c].bytes) == candidates.end())
                candidates.push_back(r[c].bytes);
        int64_t best = 0;
        for (const Bytes& candidate : candidates) {
            int64_t saved = 0;
            for (const auto& r : rows) {
                if (c >= r.size() || !IsPlain(r[c])) continue;
                const Bytes& v = r[c].bytes;
                saved += v == candidate ? int64_t(v.size())
                                        : int64_t(CommonPrefix(candidate, v)) - int64_t(NumberSize(CommonPrefix(candidate, v)));
            }
            if (saved > best && !candidate.empty()) {
                best = saved;
                m_anchors[c] = candidate;
            }
        }
    }
    if (!dictionary) return;
    // Repeated values of the page, as prefix coding left them, whatever their column.
    std::map<Bytes, std::pair<size_t, size_t>> seen;  // value -> (count, first occurrence)
    size_t order = 0;
    for (const auto& r : rows)
        for (const STCdValue& v : Encode(r))
            if (IsPlain(v) && v.bytes.size() >= 2) {
                auto [it, fresh] = seen.try_emplace(v.bytes, 0, order++);
                ++it->second.first;
            }
    std::vector<std::pair<size_t, Bytes>> chosen;
    for (const auto& [bytes, use] : seen) {
        const int64_t saved = int64_t(use.first) * (int64_t(bytes.size()) - 2) - int64_t(bytes.size() + 2);
        if (use.first >= 2 && saved > 0) chosen.emplace_back(use.second, bytes);
    }
    std::sort(chosen.begin(), chosen.end());
    for (auto& [first, bytes] : chosen) {
        if (m_entries.size() >= kMaxNumber) break;
        m_index[bytes] = uint32_t(m_entries.size());
        m_entries.push_back(std::move(bytes));
    }
}

std::vector<STCdValue> CTestPageCi::Encode(const std::vector<STCdValue>& row) const {
    std::vector<STCdValue> out = row;
    for (size_t c = 0; c < out.size(); ++c) {
        STCdValue& v = out[c];
        if (!IsPlain(v)) continue;
        if (c < m_anchors.size() && m_anchors[c]) v.bytes = PrefixCode(*m_anchors[c], v.bytes);
        const auto symbol = m_index.find(v.bytes);
        if (symbol == m_index.end()) continue;
        v.eKind = STCdValue::kSymbol;
        v.bytes.clear();
        AppendNumber(v.bytes, symbol->second);
    }
    return out;
}

bool CTestPageCi::IsEmpty() const {
    return m_entries.empty() && std::none_of(m_anchors.begin(), m_anchors.end(), [](const auto& a) { return a.has_value(); });
}

Bytes CTestPageCi::Build() const {
    const bool anchor = std::any_of(m_anchors.begin(), m_anchors.end(), [](const auto& a) { return a.has_value(); });
    const bool dictionary = !m_entries.empty();
    Bytes anchorRecord;
    if (anchor) {
        std::vector<STCdValue> values(m_anchors.size());
        for (size_t c = 0; c < m_anchors.size(); ++c)
            if (m_anchors[c]) values[c] = {STCdValue::kBytes, *m_anchors[c], false};
        anchorRecord = BuildCdRecord(values, cd::kPrimary, false);
    }
    Bytes entries;
    if (dictionary) {
        AppendU16(entries, uint16_t(m_entries.size()));
        size_t end = ci::kEntryEnds + 2 * m_entries.size();
        for (const Bytes& e : m_entries) AppendU16(entries, uint16_t(end += e.size()));
        for (const Bytes& e : m_entries) AppendBytes(entries, e);
    }
    Bytes out{uint8_t((anchor ? ci::kHasAnchor : 0) | (dictionary ? ci::kHasDictionary : 0))};
    AppendU16(out, 1);  // page modification count
    const size_t anchorAt = dictionary ? ci::kAnchorWithDictionary : ci::kAnchorWithout;
    AppendU16(out, uint16_t(anchorAt + anchorRecord.size()));
    if (dictionary) AppendU16(out, uint16_t(anchorAt + anchorRecord.size() + entries.size()));
    AppendBytes(out, anchorRecord);
    AppendBytes(out, entries);
    return out;
}

CPageCompressedPlacer::CPageCompressedPlacer(CTestDatabase& db, CTestTable& table, bool page, STAllocUnit* unit)
    : m_db(db), m_table(table), m_bPage(page), m_unit(unit ? *unit : table.GetDataUnit()) {}

Bytes CPageCompressedPlacer::Record(const STPending& p) const {
    if (p.values.empty()) return p.raw;
    return BuildCdRecord(m_bHasCi ? m_ci.Encode(p.values) : p.values, p.nType, m_table.HasVersionTags());
}

bool CPageCompressedPlacer::Fits(size_t recordSize) const {
    return m_nCiSize + m_nRecordBytes + recordSize + 2 * (m_pending.size() + 1) <= kPageRoom;
}

STPageAddress CPageCompressedPlacer::Add(std::vector<STCdValue> values, uint8_t type, bool freedSlot) {
    STPending p;
    p.values = std::move(values);
    p.nType = type;
    p.bFreedSlot = freedSlot;
    return Place(std::move(p));
}

STPageAddress CPageCompressedPlacer::AddRaw(const Bytes& record) {
    STPending p;
    p.raw = record;
    return Place(std::move(p));
}

STPageAddress CPageCompressedPlacer::Place(STPending p) {
    if (m_used.empty()) NewPage();
    size_t size = Record(p).size();
    // A full page of a PAGE table is compressed once; what does not fit then starts a new one.
    if (!Fits(size) && m_bPage && !m_bHasCi && CompressPage()) size = Record(p).size();
    if (!Fits(size)) {
        WritePage();
        NewPage();
        size = Record(p).size();
    }
    m_nRecordBytes += size;
    m_pending.push_back(std::move(p));
    return {m_used.back(), 1, uint16_t(m_pending.size() - 1)};
}

bool CPageCompressedPlacer::CompressPage() {
    const STPageOptions& options = m_table.GetPageOptions();
    std::vector<std::vector<STCdValue>> rows;
    for (const STPending& p : m_pending)
        if (!p.values.empty()) rows.push_back(p.values);
    CTestPageCi ci;
    ci.Choose(rows, options.bAnchors, options.bDictionary);
    if (ci.IsEmpty()) return false;
    const size_t ciSize = ci.Build().size();
    size_t compressed = ciSize;
    for (const STPending& p : m_pending)
        compressed += p.values.empty() ? p.raw.size() : BuildCdRecord(ci.Encode(p.values), p.nType, m_table.HasVersionTags()).size();
    // The server keeps the CI only when it saves enough of the page.
    if (compressed * 100 > m_nRecordBytes * (100 - options.nSavingPercent)) return false;
    m_ci = std::move(ci);
    m_bHasCi = true;
    m_nCiSize = ciSize;
    m_nRecordBytes = compressed - ciSize;
    return true;
}

void CPageCompressedPlacer::NewPage() {
    const uint32_t number = m_db.AllocatePage(m_unit);
    m_used.push_back(number);
    m_db.NewPage(number, page::kDataPage).SetObjectId(m_unit.nPageObjectId).SetIndexId(m_unit.nPageIndexId);
    m_pending.clear();
    m_nRecordBytes = 0;
    m_bHasCi = false;
    m_nCiSize = 0;
}

void CPageCompressedPlacer::WritePage() {
    if (m_used.empty()) return;
    CTestPage* page = m_db.GetPage(m_used.back());
    if (m_bHasCi) {
        const Bytes ci = m_ci.Build();
        page->WriteBytes(ci::kOffset, ci);
        page->GetData()[ci::kPageTypeFlags] |= ci::kPageHasCi;
        page->WriteU16(page::kFreeData, uint16_t(ci::kOffset + ci.size()));
    }
    for (const STPending& p : m_pending) {
        const int slot = page->AddRecord(Record(p));
        if (slot < 0) std::fprintf(stderr, "test database: a compressed record does not fit its page\n");
        if (slot >= 0 && p.bFreedSlot) page->SetSlotOffset(uint16_t(slot), 0);
    }
    m_pending.clear();
}

void CPageCompressedPlacer::Finish(bool chain) {
    WritePage();
    if (!chain) return;
    for (size_t i = 0; i < m_used.size(); ++i) {
        CTestPage* p = m_db.GetPage(m_used[i]);
        p->SetPrev(i ? m_used[i - 1] : 0);
        p->SetNext(i + 1 < m_used.size() ? m_used[i + 1] : 0);
    }
}

// ---------------------------------------------------------------- table layout

void CTestDatabase::LayoutCompressedTable(CTestTable& t) {
    CPageCompressedPlacer placer(*this, t, t.GetCompressionLevel() == kPageLevel);
    for (const Bytes& r : t.m_rawRecords) placer.AddRaw(r);
    for (const CTestRow& r : t.m_rows) placer.Add(CompressRow(*this, t, r), cd::kPrimary);
    for (uint64_t i = 0; i < t.m_nGenerated; ++i) placer.Add(CompressRow(*this, t, t.m_generator(i)), cd::kPrimary);
    // A forwarded row leaves a stub where it was and moves behind every other row.
    std::vector<STPageAddress> stubs;
    for (size_t i = 0; i < t.m_forwardedRows.size(); ++i) stubs.push_back(placer.AddRaw(BuildCdForwardingStub({})));
    for (const CTestRow& r : t.m_ghostRows) placer.Add(CompressRow(*this, t, r), cd::kGhostData);
    for (const CTestRow& r : t.m_freedSlotRows) placer.Add(CompressRow(*this, t, r), cd::kPrimary, true);
    std::vector<STPageAddress> targets;
    for (size_t i = 0; i < t.m_forwardedRows.size(); ++i) {
        std::vector<STCdValue> values = CompressRow(*this, t, t.m_forwardedRows[i]);
        values.push_back(BackPointer(stubs[i]));
        targets.push_back(placer.Add(std::move(values), cd::kForwarded));
    }
    placer.Finish(t.HasClusteredIndex());
    for (size_t i = 0; i < stubs.size(); ++i) {
        CTestPage* page = GetPage(stubs[i].nPage);
        page->WriteBytes(page->GetSlotOffset(stubs[i].nSlot) + 1, RowId(targets[i]));
    }
    WriteIamChain(t.GetDataUnit());
    WriteIamChain(t.GetTextUnit());
    WriteIamChain(t.GetOverflowUnit());
    if (t.GetCompressionLevel() == kPageLevel && !t.m_freedPageRows.empty()) {
        // A page-compressed table's pages were compressed when they were its own.
        t.m_freed.nPageObjectId = t.GetDataUnit().nPageObjectId;
        t.m_freed.nPageIndexId = t.GetDataUnit().nPageIndexId;
        CPageCompressedPlacer freed(*this, t, true, &t.m_freed);
        for (const CTestRow& r : t.m_freedPageRows)
            freed.Add(CompressRow(*this, t, r), t.m_bFreedPageGhosts ? cd::kGhostData : cd::kPrimary);
        freed.Finish(false);
        std::vector<CTestRow> placed;
        std::swap(placed, t.m_freedPageRows);
        PlaceDeletedRows(t);  // the junk asked for, if any
        std::swap(placed, t.m_freedPageRows);
        return;
    }
    PlaceDeletedRows(t);
}

}  // namespace testdb
