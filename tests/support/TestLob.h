#pragma once
// Long-value fragment records of text mix (0x0301) and text tree (0x0401) pages, in the
// shapes found on real 2000 pages (pubs pages 64, 92, 138, 152): status 0x08 (record type 4,
// blob fragment), record length at +2, 8-byte blob id at +4, fragment type at +12.
#include <cstdint>
#include <vector>

#include "TestPage.h"
#include "TestRecord.h"

namespace testdb {

// Type 0, small root: data length at +14, 4 reserved bytes, data from +20.
Bytes BuildSmallRoot(uint64_t blobId, const Bytes& data);
// Type 3, data fragment: data from +14.
Bytes BuildDataFragment(uint64_t blobId, const Bytes& data);

// A link of an internal node, in text-pointer form: running end offset (4 bytes, 4 zero),
// page at +8, file at +12, slot at +14.
struct STLobLink {
    uint32_t nOffset = 0;  // end offset of the data below this link, counted from the value's start
    uint32_t nPage = 0;
    uint16_t nSlot = 0;
    uint16_t nFile = 1;
};

// Type 2, internal node: max links at +14, links in use at +16, level at +18, 16-byte links from +20.
Bytes BuildInternalNode(uint64_t blobId, const std::vector<STLobLink>& links, uint16_t level = 0,
                        uint16_t maxLinks = 0);
// Type 4 (2000) or 5 (2005) large root: max links at +14, links in use at +16, level at +18,
// 12-byte links (size, page, file, slot) from +24. Room for at least 5 links, as the server
// allocates it (an 84-byte record).
Bytes BuildLargeRoot(uint64_t blobId, const std::vector<STLobLink>& links, uint16_t type = ferrox::lob::kLargeRoot2000,
                     uint16_t level = 0);

// A text page (mix or tree) ready for fragments: header word, owner, index id 255.
CTestPage MakeTextPage(uint32_t pageNumber, uint32_t objectId, uint16_t headerWord = ferrox::page::kTextMixPage);

}  // namespace testdb
