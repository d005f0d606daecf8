#pragma once
// The bytes of one page that the file shows are damaged, and the records of a page that lost
// part of itself. A page that lost its header or its slot array is not a lost page: its owner
// is known from the allocation chain that maps it, its records from their slots where those
// can be read and from their shape where not. A record the damage touched is never taken as
// whole: a value over damaged bytes is lost, a record whose own structure lies there is left
// out.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pages/PageId.h"
#include "pages/StripeFinder.h"
#include "records/RecordShapes.h"

namespace ferrox {

class CPageDamage {
public:
    CPageDamage() = default;
    // The stripes that hit the page; and when its header is lost and the page was written with
    // torn-page protection (every sector's last byte ends in one pattern), the two low bits of
    // each of those bytes, whose true values the lost header kept, unless its torn-bits word
    // survived (flagged, naming the pattern the sectors show, and on no damaged byte).
    CPageDamage(const std::vector<STStripe>& stripes, STPageId id, const uint8_t* page, bool headerLost);

    bool IsEmpty() const { return m_ranges.empty(); }
    // The header is lost but its torn-bits word survived: the page's bits go back in place.
    bool CanRestoreTornBits() const { return m_bRestoreTornBits; }
    bool Overlaps(uint32_t from, uint32_t to) const;
    // When [from, to) is damaged only by torn bits the lost header kept, the one byte whose two
    // low bits are not known.
    bool IsOnlyTornByte(uint32_t from, uint32_t to, uint32_t* byte) const;
    // The bytes whose torn bits are not known, and the mark of one whose bits were told.
    std::vector<uint32_t> GetTornBytes() const;
    void SetTornByteKnown(uint32_t byte);
    // "bytes 4032 to 4159 of page 173 are damaged (a stripe of random bytes)", for the first
    // damaged range in [from, to).
    std::string Describe(STPageId id, uint32_t from, uint32_t to) const;

private:
    struct STRange {
        uint32_t nFrom = 0, nTo = 0;
        bool bTornBits = false;
    };
    std::vector<STRange> m_ranges;
    bool m_bRestoreTornBits = false;
};

// Where a data page's records are, when its header or its slot array cannot be trusted.
struct STFoundRecords {
    std::vector<uint16_t> offsets;  // slot order first, then the records found by shape
    // The first offsets named by readable slots of a page whose header (its slot count) is intact:
    // the page vouches for those as its rows. The others may be old copies no slot names now.
    uint32_t nVouched = 0;
    uint32_t nFoundByShape = 0;
    // Records known to be there whose own bytes the damage hit (their slot names a place of
    // damaged bytes, or their structure lies there): left out. For each, the place in offsets
    // of the record after it in slot order.
    uint32_t nHit = 0;
    std::vector<uint32_t> hitBefore;
};

// A page whose header took its torn bits with it: where such a byte lies in the structure of a
// record a slot names (its column count, its offset array), the one value of its two bits under
// which the record parses as the table's is put in place, and the byte is no longer damaged.
void ResolveTornStructures(uint8_t* page, CPageDamage& damage, const STRecordLayout& layout);

// True when the slot array cannot be taken as it stands: an entry of a slot the page counts
// lies on damaged bytes, or names no place a record can start at.
bool IsSlotArrayDamaged(const uint8_t* page, const CPageDamage& damage);

// The page's records: those its readable slots name (a lost header leaves the slot count
// unknown: the slots are read up to the records), and, where slots are lost or name nothing, the
// records found by their shape under the layout in the space no readable slot's record covers,
// as long as they are no more than the slots that could hold them.
STFoundRecords FindPageRecords(const uint8_t* page, bool headerLost, const CPageDamage& damage,
                               const STRecordLayout& layout);

}  // namespace ferrox
