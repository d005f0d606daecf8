#include "salvage/LongValuePeek.h"

#include <algorithm>

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"

namespace ferrox {

namespace {

constexpr int kMaxDepth = 4;

bool PeekNode(const CPageReader& reader, const uint8_t* link, bool offRowForm, size_t want,
              std::vector<uint8_t>& out, int depth);

bool PeekPage(const CPageReader& reader, STPageId pageNo, uint16_t slot, size_t want, std::vector<uint8_t>& out,
              int depth) {
    constexpr uint32_t ps = page::kPageSize;
    if (depth > kMaxDepth || !reader.PageInside(pageNo)) return false;
    std::vector<uint8_t> page(ps);
    if (!reader.ReadPage(pageNo, page.data())) return false;
    const uint16_t word = LoadU16(page.data() + page::kHeaderWord);
    if (word != page::kTextMixPage && word != page::kTextTreePage) return false;
    if (slot >= LoadU16(page.data() + page::kSlotCount) || page::SlotEntryPos(slot) < page::kHeaderSize) return false;
    const uint32_t r = LoadU16(page.data() + page::SlotEntryPos(slot));
    if (!page::IsValidRecordOffset(r) || r + lob::kSmallRootData > ps) return false;
    const uint8_t* rec = page.data() + r;
    const uint32_t length = LoadU16(rec + lob::kLength);
    switch (LoadU16(rec + lob::kFragmentType)) {
    case lob::kSmallRoot: {
        const uint32_t n = LoadU16(rec + lob::kSmallRootLength);
        if (r + lob::kSmallRootData + n > ps) return false;
        out.assign(rec + lob::kSmallRootData, rec + lob::kSmallRootData + std::min<size_t>(n, want));
        return true;
    }
    case lob::kDataFragment: {
        if (length < lob::kDataFragmentData || r + length > ps) return false;
        const size_t n = std::min<size_t>(length - lob::kDataFragmentData, want);
        out.assign(rec + lob::kDataFragmentData, rec + lob::kDataFragmentData + n);
        return true;
    }
    case lob::kInternalNode: {
        if (LoadU16(rec + lob::kLinkCount) == 0 || r + lob::kInternalLinks + lob::kInternalLinkSize > ps) return false;
        return PeekNode(reader, rec + lob::kInternalLinks, false, want, out, depth + 1);
    }
    case lob::kLargeRoot2000:
    case lob::kLargeRoot2005: {
        if (LoadU16(rec + lob::kLinkCount) == 0 || r + lob::kLargeRootLinks + lob::kLargeRootLinkSize > ps) return false;
        return PeekNode(reader, rec + lob::kLargeRootLinks, true, want, out, depth + 1);
    }
    default: return false;
    }
}

// A link in the off-row form (large roots, off-row values) or the text pointer form.
bool PeekNode(const CPageReader& reader, const uint8_t* link, bool offRowForm, size_t want,
              std::vector<uint8_t>& out, int depth) {
    if (offRowForm)
        return PeekPage(reader, LoadOffRowLinkPage(link), LoadU16(link + record::kOffRowLinkSlot), want, out, depth);
    return PeekPage(reader, LoadTextPointerPage(link), LoadU16(link + record::kTextPointerSlot), want, out, depth);
}

}  // namespace

bool PeekLongValue(const CPageReader& reader, const std::vector<uint8_t>& inRow, bool offRow, size_t want,
                   std::vector<uint8_t>& out) {
    out.clear();
    // A text pointer is 16 bytes whether or not the offset array marks it complex; an off-row
    // value's in-row part is longer (a header and at least one link).
    if (offRow && inRow.size() != record::kTextPointerSize) {
        if (inRow.size() < record::kOffRowHeaderSize + record::kOffRowLinkSize) return false;
        return PeekNode(reader, inRow.data() + record::kOffRowHeaderSize, true, want, out, 0);
    }
    if (inRow.size() != record::kTextPointerSize) return false;
    return PeekNode(reader, inRow.data(), false, want, out, 0);
}

}  // namespace ferrox
