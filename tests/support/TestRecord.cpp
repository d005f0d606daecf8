#include "TestRecord.h"

#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"

namespace testdb {

using namespace ferrox;

void AppendU8(Bytes& out, uint8_t v) { out.push_back(v); }
void AppendU16(Bytes& out, uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); }
void AppendU32(Bytes& out, uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); }
void AppendU64(Bytes& out, uint64_t v) { for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i))); }
void AppendBytes(Bytes& out, const Bytes& v) { out.insert(out.end(), v.begin(), v.end()); }

Bytes Utf16Bytes(const std::u16string& s) {
    Bytes out;
    for (char16_t c : s) AppendU16(out, static_cast<uint16_t>(c));
    return out;
}

Bytes Utf16BytesFromUtf8(const std::string& s) { return Utf16Bytes(Utf8ToUtf16(s)); }

Bytes BuildRecord(const STRecordPlan& layout) {
    const bool hasVars = !layout.vars.empty() || layout.bForceVarArray;
    uint8_t statusA = static_cast<uint8_t>((layout.nType << 1) & record::kTypeMask);
    if (layout.bNullBitmap) statusA |= record::kHasNullBitmap;
    if (hasVars) statusA |= record::kHasVariableColumns;
    if (layout.bVersionTag) {
        STRecordPlan plain = layout;
        plain.bVersionTag = false;
        return WithVersionTag(BuildRecord(plain));
    }

    Bytes out;
    AppendU8(out, statusA);
    AppendU8(out, layout.nStatusB);
    AppendU16(out, static_cast<uint16_t>(record::kFixedStart + layout.fixed.size()));
    AppendBytes(out, layout.fixed);
    AppendU16(out, layout.nColumnCount);
    const size_t bitmapBytes = (layout.nColumnCount + 7u) / 8u;
    for (size_t b = 0; b < bitmapBytes; ++b) {
        uint8_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            const size_t c = b * 8 + i;
            if (c < layout.nulls.size() && layout.nulls[c]) bits |= uint8_t(1u << i);
        }
        AppendU8(out, bits);
    }
    if (!hasVars) return out;

    AppendU16(out, static_cast<uint16_t>(layout.vars.size()));
    size_t end = out.size() + 2 * layout.vars.size();
    for (const STVarValue& v : layout.vars) {
        end += v.bytes.size();
        AppendU16(out, static_cast<uint16_t>((end & record::kOffsetMask) | (v.bComplex ? record::kComplexColumn : 0)));
    }
    for (const STVarValue& v : layout.vars) AppendBytes(out, v.bytes);
    return out;
}

Bytes WithVersionTag(Bytes record) {
    // The tag: an 8-byte version-store pointer (page, file, slot) and a 6-byte transaction number.
    const Bytes tag = {0x10, 0x27, 0, 0, 1, 0, 3, 0, 0x2A, 0, 0, 0, 0, 0};
    if (!record.empty()) record[record::kStatusA] |= record::kHasVersioning;
    AppendBytes(record, tag);
    return record;
}

Bytes BuildGhostRecord(STRecordPlan layout) {
    layout.nType = record::kGhostDataRecord;
    return BuildRecord(layout);
}

Bytes BuildForwardingStub(const STPageAddress& target) {
    Bytes out;
    AppendU8(out, static_cast<uint8_t>(record::kForwardingStub << 1));
    AppendU32(out, target.nPage);
    AppendU16(out, target.nFile);
    AppendU16(out, target.nSlot);
    return out;  // record::kForwardingStubSize bytes
}

Bytes BuildTextPointer(uint32_t page, uint16_t slot, uint64_t timestamp, uint16_t file) {
    Bytes out(record::kTextPointerSize, 0);
    StoreU64(out.data(), timestamp);
    StoreU32(out.data() + record::kTextPointerPage, page);
    StoreU16(out.data() + record::kTextPointerFile, file);
    StoreU16(out.data() + record::kTextPointerSlot, slot);
    return out;
}

Bytes BuildOffRowValue(const std::vector<STOffRowLink>& links, uint8_t kind, uint64_t blobId) {
    constexpr uint32_t kUpdateSequence = 4;
    Bytes out(record::kOffRowHeaderSize, 0);
    out[record::kOffRowKind] = kind;
    out[record::kOffRowLevel] = 0;  // links lead straight to data
    StoreU32(out.data() + kUpdateSequence, 1);
    StoreU32(out.data() + record::kOffRowTimestamp, static_cast<uint32_t>(blobId >> 16));
    for (const STOffRowLink& l : links) {
        Bytes link(record::kOffRowLinkSize, 0);
        StoreU32(link.data() + record::kOffRowLinkSizeField, l.nSize);
        StoreU32(link.data() + record::kOffRowLinkPage, l.nPage);
        StoreU16(link.data() + record::kOffRowLinkFile, l.nFile);
        StoreU16(link.data() + record::kOffRowLinkSlot, l.nSlot);
        AppendBytes(out, link);
    }
    return out;
}

}  // namespace testdb
