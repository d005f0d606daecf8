#pragma once
// The long values of one table's records, read from their trees: text, ntext and image values
// from the 16-byte text pointer in the record, (max) values and row-overflow values from the
// root the record holds. Every node is checked before its bytes are taken: its page must be a
// text page of the table's long values (its header names the owner), its slot must hold a
// fragment of this value (the blob id its parent names), and each piece must hold the bytes its
// parent's link says. A value that fails a check lost a piece: only the bytes before that piece
// reach the sink, and the outcome says what was lost, so a damaged value never passes as whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pages/HeaderCensus.h"
#include "pages/PageId.h"
#include "pages/PageReader.h"

namespace ferrox {

// Where a value's bytes go as they are read, in order.
class ILobSink {
public:
    virtual ~ILobSink() = default;
    virtual void Append(const uint8_t* bytes, size_t n) = 0;
};

// Whose text pages a table's long values lie on.
struct STLobOwner {
    bool b2005 = false;
    // 2000: the object id text pages carry; 2005 and later: the object, whose pages may still
    // carry its 2000 header. 0: not known.
    uint32_t nObjectId = 0;
    // 2005 and later: the allocation units of the long values and the row-overflow values.
    // Empty when the catalog does not say: no page is then refused for its owner.
    std::vector<uint64_t> units;
};

// What reading one value gave.
struct STLobOutcome {
    bool bWhole = false;     // every piece was found and checked
    uint64_t nKept = 0;      // bytes handed to the sink: the value, or the part before the lost piece
    uint64_t nExpected = 0;  // the value's size as its root records it; 0 when the root is lost
    std::string strLost;     // the first piece lost, in words ("page 173 is zeroed or ...")
    bool bStopped = false;   // a stop ended the read: nothing was lost
};

class CLongValueReader {
public:
    // census: the stripes of damaged bytes of the database's files (none when null).
    CLongValueReader(const CPageReader& reader, STLobOwner owner, std::shared_ptr<const CHeaderCensus> census = nullptr);
    CLongValueReader(const CLongValueReader&) = delete;
    CLongValueReader& operator=(const CLongValueReader&) = delete;

    // Long values are followed at most this deep, and never into a node already on the path
    // being read, so a damaged link can neither hang the decoder nor exhaust the stack.
    static constexpr int kMaxDepth = 64;

    // The root a text pointer names. True when it was found; *inRow then says whether it holds
    // the value's bytes itself (a small root or a data fragment) rather than links to them.
    // A root that is not found leaves its reason in *lost.
    bool LocateRoot(const uint8_t* pointer, bool* inRow, STLobOutcome* lost);
    // The value under the root LocateRoot found last.
    STLobOutcome ReadRoot(ILobSink& sink);
    // The value a complex column's in-row bytes lead to (a (max) root or a row-overflow link).
    STLobOutcome ReadOffRow(const uint8_t* value, uint32_t length, ILobSink& sink);

private:
    struct STNode {
        STPageId page;
        uint16_t nSlot = 0;
    };
    struct STRead;
    // The fragment record of a node: its page read into the buffer, its record offset. False,
    // with the reason in read.out, when the node is not a fragment of this value.
    bool LocateNode(STRead& read, STNode node, uint8_t* page, uint32_t* r);
    // The node's value into the sink; expected: its size as the parent's link says, start: where
    // its bytes begin in the value. False when a piece was lost.
    bool ReadNode(STRead& read, STNode node, uint64_t start, uint64_t expected, int depth);
    bool ReadFragment(STRead& read, uint64_t key, const uint8_t* page, uint32_t r, uint64_t start, uint64_t expected,
                      int depth);
    bool ReadLinks(STRead& read, uint64_t key, const uint8_t* page, uint32_t r, uint64_t start, uint64_t expected,
                   int depth, bool root);
    bool IsOwnTextPage(const uint8_t* page) const;
    bool ReadTextPage(STPageId pageNo, uint8_t* page);
    uint8_t* NodePage(int depth);

    // A text page that lost its header is still read for a node whose blob id is checked; its
    // pieces on damaged bytes are lost. False, with the reason in read.out, when it cannot be.
    bool CheckTextPage(STRead& read, STPageId id, uint8_t* page, bool* headerLost);

    const CPageReader& m_reader;
    STLobOwner m_owner;
    std::shared_ptr<const CHeaderCensus> m_pCensus;
    // One page buffer per level of a tree, reused by every value of the table.
    std::vector<std::vector<uint8_t>> m_nodePages;
    std::vector<uint64_t> m_path;  // nodes on the path being read
    // Text pages read lately, by page number modulo the slot count: the long values of
    // neighbouring rows share their text pages, and each value would read them again.
    static constexpr uint32_t kCacheSlots = 64;
    std::vector<uint8_t> m_cache;
    std::vector<uint64_t> m_cachePage;  // page keys; UINT64_MAX: slot empty
    // The root LocateRoot found: its node, record offset and blob id (in m_nodePages[0]).
    STNode m_root;
    uint32_t m_nRootOffset = 0;
};

}  // namespace ferrox
