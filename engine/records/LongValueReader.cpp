#include "records/LongValueReader.h"

#include <algorithm>

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "pages/TornBits.h"
#include "records/PageDamage.h"

namespace ferrox {

namespace {

constexpr uint16_t kTextIndexId2000 = 255;  // the index id a 2000 text page's header carries

bool IsTextPageWord(uint16_t word) { return word == page::kTextMixPage || word == page::kTextTreePage; }

uint64_t NodeKey(STPageId page, uint16_t slot) { return (uint64_t(page.nFile) << 48) | (uint64_t(page.nPage) << 16) | slot; }

uint16_t FragmentType(const uint8_t* page, uint32_t r) {
    return r + lob::kFragmentType + 2 <= page::kPageSize ? LoadU16(page + r + lob::kFragmentType) : UINT16_MAX;
}

std::string PageText(STPageId id) { return "page " + PageNumberText(id); }

STPageId PageOfKey(uint64_t key) { return {static_cast<uint16_t>(key >> 48), static_cast<uint32_t>(key >> 16)}; }

}  // namespace

// How a node's blob id is checked against what its parent names.
enum class EBlobCheck : uint8_t { kNone, kBlobId, kTimestamp };

// One value being read: where its bytes go, what was lost, and the blob id the next node must
// carry.
struct CLongValueReader::STRead {
    ILobSink& sink;
    STLobOutcome out;
    EBlobCheck eCheck = EBlobCheck::kNone;
    uint64_t nBlobId = 0;  // the whole id (kBlobId) or the timestamp (kTimestamp)
    // The node read next is the root a text pointer names: the only place a small root may be,
    // and the node whose links (or data) say the value's size.
    bool bAtRoot = false;

    explicit STRead(ILobSink& s) : sink(s) {}
    bool Lose(std::string why) {
        if (out.strLost.empty() && !out.bStopped) out.strLost = std::move(why);
        return false;
    }
    bool Stop() {
        out.bStopped = true;
        return false;
    }
};

CLongValueReader::CLongValueReader(const CPageReader& reader, STLobOwner owner,
                                   std::shared_ptr<const CHeaderCensus> census)
    : m_reader(reader), m_owner(std::move(owner)), m_pCensus(std::move(census)) {}

uint8_t* CLongValueReader::NodePage(int depth) {
    if (m_nodePages.size() <= static_cast<size_t>(depth)) m_nodePages.resize(depth + 1);
    if (m_nodePages[depth].empty()) m_nodePages[depth].resize(page::kPageSize);
    return m_nodePages[depth].data();
}

bool CLongValueReader::ReadTextPage(STPageId pageNo, uint8_t* page) {
    if (m_cache.empty()) {
        m_cache.resize(size_t(kCacheSlots) * page::kPageSize);
        m_cachePage.assign(kCacheSlots, UINT64_MAX);
    }
    const uint32_t slot = pageNo.nPage % kCacheSlots;
    uint8_t* cached = m_cache.data() + size_t(slot) * page::kPageSize;
    if (m_cachePage[slot] != pageNo.GetKey()) {
        // A page that cannot be read (or whose repair was stopped) is never kept.
        m_cachePage[slot] = UINT64_MAX;
        if (!m_reader.ReadPage(pageNo, cached)) return false;
        m_cachePage[slot] = pageNo.GetKey();
    }
    std::copy_n(cached, page::kPageSize, page);
    return true;
}

bool CLongValueReader::IsOwnTextPage(const uint8_t* page) const {
    if (m_owner.nObjectId == 0) return true;
    const uint32_t id = LoadU32(page + page::kObjectId);
    const uint16_t hi = LoadU16(page + page::kIndexId2005Hi);
    // A 2000 text page carries the object and index id 255; a 2005 file upgraded from 2000
    // keeps such pages.
    const bool header2000 = id == m_owner.nObjectId && (hi == kTextIndexId2000 || hi == 0);
    if (!m_owner.b2005) return header2000;
    if (m_owner.units.empty() || header2000) return true;
    return std::find(m_owner.units.begin(), m_owner.units.end(), page::AllocUnitIdOfHeader(hi, id)) !=
           m_owner.units.end();
}

bool CLongValueReader::LocateNode(STRead& read, STNode node, uint8_t* page, uint32_t* r) {
    const std::string where = PageText(node.page);
    switch (m_reader.Locate(node.page)) {
    case EPageState::kPastEnd: return read.Lose(where + " lies past the end of the file");
    case EPageState::kNoFile: return read.Lose(where + " lies in a data file that is missing");
    case EPageState::kInside: break;
    }
    if (!ReadTextPage(node.page, page))
        return IsStopRequested() ? read.Stop() : read.Lose(where + " cannot be read");
    const uint16_t word = LoadU16(page + page::kHeaderWord);
    const bool headerLost = !HeaderNamesPage(page, node.page) && !page::IsKnownPageKind(word);
    const CPageDamage damage(m_pCensus ? m_pCensus->GetStripesOf(node.page) : std::vector<STStripe>{}, node.page,
                             page, headerLost);
    if (headerLost) {
        // Its owner and kind are lost with it: only a fragment that carries this value's blob id
        // is taken from it.
        if (read.eCheck == EBlobCheck::kNone) return read.Lose(where + " lost its header");
        if (damage.CanRestoreTornBits()) RepairTornBits(page);
    } else if (!IsTextPageWord(word)) {
        return read.Lose(where + (page::IsKnownPageKind(word) ? " holds no long values (a page of another kind was "
                                                                "written over it)"
                                                              : " is zeroed or overwritten"));
    } else if (!HeaderNamesPage(page, node.page) || !IsOwnTextPage(page)) {
        return read.Lose(where + " belongs to another object (a page written in the wrong place)");
    }
    // A slot whose entry would lie in the header or past the page end has no record.
    const uint32_t slotPos = page::SlotEntryPos(node.nSlot);
    if (node.nSlot < page::kPageSize / 2 && damage.Overlaps(slotPos, slotPos + 2))
        return read.Lose(damage.Describe(node.page, slotPos, slotPos + 2));
    *r = node.nSlot < page::kPageSize / 2 && slotPos >= page::kHeaderSize ? LoadU16(page + slotPos) : 0;
    if (!page::IsValidRecordOffset(*r) || *r + lob::kFragmentType + 2 > page::kPageSize ||
        record::RecordType(page[*r + lob::kStatus]) != record::kBlobFragment)
        return read.Lose(where + " holds no piece of a long value in slot " + std::to_string(node.nSlot));
    const uint32_t end = std::min<uint32_t>(page::kPageSize, *r + std::max<uint32_t>(LoadU16(page + *r + lob::kLength),
                                                                                      lob::kFragmentType + 2));
    if (damage.Overlaps(*r, end)) return read.Lose(damage.Describe(node.page, *r, end));
    const uint8_t* fragment = page + *r;
    const bool same = read.eCheck == EBlobCheck::kNone ||
                      (read.eCheck == EBlobCheck::kBlobId && LoadU64(fragment + lob::kBlobId) == read.nBlobId) ||
                      (read.eCheck == EBlobCheck::kTimestamp && LoadU32(fragment + lob::kBlobTimestamp) == read.nBlobId);
    if (!same) return read.Lose("slot " + std::to_string(node.nSlot) + " of " + where + " holds a piece of another value");
    return true;
}

bool CLongValueReader::LocateRoot(const uint8_t* pointer, bool* inRow, STLobOutcome* lost) {
    STNode node{LoadTextPointerPage(pointer), LoadU16(pointer + record::kTextPointerSlot)};
    struct CNoSink : ILobSink {
        void Append(const uint8_t*, size_t) override {}
    } none;
    STRead read(none);
    read.eCheck = EBlobCheck::kBlobId;
    read.nBlobId = LoadU64(pointer);
    uint8_t* page = NodePage(0);
    uint32_t r = 0;
    if (!LocateNode(read, node, page, &r)) {
        *lost = read.out;
        return false;
    }
    m_root = node;
    m_nRootOffset = r;
    const uint16_t type = FragmentType(page, r);
    *inRow = type == lob::kSmallRoot || type == lob::kDataFragment;
    return true;
}

STLobOutcome CLongValueReader::ReadRoot(ILobSink& sink) {
    STRead read(sink);
    m_path.clear();
    const uint8_t* page = NodePage(0);
    // The root's own size is not known before it is read: its links (or its data) say it.
    const uint64_t key = NodeKey(m_root.page, m_root.nSlot);
    read.bAtRoot = true;
    read.out.bWhole = ReadFragment(read, key, page, m_nRootOffset, 0, UINT64_MAX, 0);
    return read.out;
}

STLobOutcome CLongValueReader::ReadOffRow(const uint8_t* value, uint32_t length, ILobSink& sink) {
    STRead read(sink);
    m_path.clear();
    // A (max) root names its fragments by the timestamp of their blob id; a row-overflow link is
    // read without that check, its one link being all it holds.
    if (length >= record::kOffRowHeaderSize && value[record::kOffRowKind] == record::kLobRoot) {
        read.eCheck = EBlobCheck::kTimestamp;
        read.nBlobId = LoadU32(value + record::kOffRowTimestamp);
    }
    const uint32_t links = length >= record::kOffRowHeaderSize
                               ? (length - record::kOffRowHeaderSize) / record::kOffRowLinkSize
                               : 0;
    // Bytes too short for a root with one link are no root this reader knows (a text pointer
    // kept in a column of inferred type, say): they lead nowhere, as before any check.
    if (links == 0) {
        read.out.bWhole = true;
        return read.out;
    }
    const EBlobCheck check = read.eCheck;
    const uint64_t blob = read.nBlobId;
    read.out.nExpected =
        LoadU32(value + record::kOffRowHeaderSize + record::kOffRowLinkSize * (links - 1) + record::kOffRowLinkSizeField);
    uint64_t start = 0;
    bool whole = true;
    for (uint32_t k = 0; k < links && whole; ++k) {
        if (IsStopRequested()) {
            read.Stop();
            whole = false;
            break;
        }
        const uint8_t* link = value + record::kOffRowHeaderSize + record::kOffRowLinkSize * k;
        const uint64_t end = LoadU32(link + record::kOffRowLinkSizeField);
        if (end < start) {
            whole = read.Lose("its in-row root's links do not add up");
            break;
        }
        read.eCheck = check;
        read.nBlobId = blob;
        whole = ReadNode(read, {LoadOffRowLinkPage(link), LoadU16(link + record::kOffRowLinkSlot)}, start, end - start, 0);
        start = end;
    }
    read.out.bWhole = whole;
    return read.out;
}

bool CLongValueReader::ReadNode(STRead& read, STNode node, uint64_t start, uint64_t expected, int depth) {
    if (IsStopRequested()) return read.Stop();
    const uint64_t key = NodeKey(node.page, node.nSlot);
    if (depth >= kMaxDepth || std::find(m_path.begin(), m_path.end(), key) != m_path.end())
        return read.Lose("its tree loops back or is too deep at " + PageText(node.page));
    uint8_t* page = NodePage(depth);
    uint32_t r = 0;
    if (!LocateNode(read, node, page, &r)) return false;
    return ReadFragment(read, key, page, r, start, expected, depth);
}

bool CLongValueReader::ReadFragment(STRead& read, uint64_t key, const uint8_t* page, uint32_t r, uint64_t start,
                                    uint64_t expected, int depth) {
    const uint32_t recordLength = LoadU16(page + r + lob::kLength);
    const uint16_t type = FragmentType(page, r);
    const bool root = read.bAtRoot;
    read.bAtRoot = false;
    if (type == lob::kInternalNode || type == lob::kLargeRoot2000 || type == lob::kLargeRoot2005)
        return ReadLinks(read, key, page, r, start, expected, depth, root);
    const std::string where = PageText(PageOfKey(key));
    uint64_t dataStart = lob::kDataFragmentData;
    int64_t dataLength = int64_t(recordLength) - lob::kDataFragmentData;
    if (type == lob::kSmallRoot) {
        // Only a root is a small root: a link never leads to one.
        if (!root) return read.Lose("a link of its tree on " + where + " leads to another value's root");
        dataStart = lob::kSmallRootData;
        dataLength = r + lob::kSmallRootLength + 2 <= page::kPageSize ? LoadU16(page + r + lob::kSmallRootLength) : -1;
        // A small root of no data is an empty value ('' stored in a text column), provided its
        // record is long enough to be a small root at all: zeroed bytes are not one.
        if (dataLength == 0 && recordLength >= dataStart) return true;
    } else if (type != lob::kDataFragment) {
        return read.Lose("its tree holds a piece of no known kind (type " + std::to_string(type) + ")");
    }
    if (dataLength < 1 || r + dataStart + uint64_t(dataLength) > page::kPageSize)
        return read.Lose("its piece in slot " + std::to_string(key & 0xFFFF) + " of " + where + " is cut short");
    if (expected != UINT64_MAX && uint64_t(dataLength) != expected)
        return read.Lose("its piece on " + where + " holds " + std::to_string(dataLength) + " bytes where its link says " +
                         std::to_string(expected));
    if (root) read.out.nExpected = uint64_t(dataLength);
    read.sink.Append(page + r + dataStart, static_cast<size_t>(dataLength));
    read.out.nKept += uint64_t(dataLength);
    return true;
}

bool CLongValueReader::ReadLinks(STRead& read, uint64_t key, const uint8_t* page, uint32_t r, uint64_t start,
                                 uint64_t expected, int depth, bool root) {
    const uint16_t type = FragmentType(page, r);
    const bool internal = type == lob::kInternalNode;
    const uint32_t links = r + lob::kLinkCount + 2 <= page::kPageSize ? LoadU16(page + r + lob::kLinkCount) : 0;
    const uint32_t first = r + (internal ? lob::kInternalLinks : lob::kLargeRootLinks);
    const uint32_t size = internal ? lob::kInternalLinkSize : lob::kLargeRootLinkSize;
    const STPageId self = PageOfKey(key);
    if (first + uint64_t(size) * links > page::kPageSize) return read.Lose("the links of its node on " + PageText(self) + " pass the page's end");
    // Each link carries the running end offset of the bytes under it. A node's offsets run
    // from the start of the value or from its own start; either way the last one closes the
    // node's bytes.
    const auto endOf = [&](uint32_t j) {
        const uint8_t* link = page + first + size * j;
        return uint64_t(LoadU32(link + (internal ? 0 : record::kOffRowLinkSizeField)));
    };
    uint64_t base = 0;
    if (links > 0 && expected != UINT64_MAX) {
        const uint64_t last = endOf(links - 1);
        if (last == start + expected)
            base = start;
        else if (last != expected)
            return read.Lose("its node on " + PageText(self) + " does not hold the bytes its link says");
    } else if (expected != UINT64_MAX && expected != 0) {
        return read.Lose("its node on " + PageText(self) + " holds no links");
    }
    if (root && links > 0) read.out.nExpected = endOf(links - 1);
    const EBlobCheck check = EBlobCheck::kBlobId;
    const uint64_t blob = LoadU64(page + r + lob::kBlobId);
    m_path.push_back(key);
    uint64_t previous = base;
    bool whole = true;
    for (uint32_t j = 0; j < links && whole; ++j) {
        const uint8_t* link = page + first + size * j;
        const uint64_t end = endOf(j);
        if (end < previous) {
            whole = read.Lose("the links of its node on " + PageText(self) + " do not add up");
            break;
        }
        const STNode child = internal ? STNode{LoadTextPointerPage(link), LoadU16(link + record::kTextPointerSlot)}
                                      : STNode{LoadOffRowLinkPage(link), LoadU16(link + record::kOffRowLinkSlot)};
        read.eCheck = check;
        read.nBlobId = blob;
        whole = ReadNode(read, child, start + (previous - base), end - previous, depth + 1);
        previous = end;
    }
    m_path.pop_back();
    return whole;
}

}  // namespace ferrox
