#pragma once
// `tarnwick pages`: what the file's pages are, by header type and by owner, read straight from
// the page headers without any catalog.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "BootPage.h"

namespace tarnwick {

// Owner of a page as its header names it. In 2005 files the object id at offset 24 is only
// part of an allocation-unit id and user pages can carry small numbers there, so the 16-bit
// word at offset 6 is kept beside it.
struct STPageOwner {
    uint32_t nObjectId = 0;
    uint16_t nIndexIdHigh = 0;  // offset 6; 0 unless the file is 2005 or later
    bool operator<(const STPageOwner& other) const {
        return std::pair(nObjectId, nIndexIdHigh) < std::pair(other.nObjectId, other.nIndexIdHigh);
    }
};

struct STPageCensus {
    std::string strPath;
    uint64_t nFileSize = 0;
    uint32_t nWholePages = 0;
    uint32_t nShortTailBytes = 0;   // bytes of an incomplete last page (0: none)
    uint32_t nUnreadablePages = 0;  // whole pages whose read failed
    uint32_t nTornRepaired = 0;     // pages flagged with torn bits and restored
    // Pages of a known type that carry a checksum, by its outcome. Bytes that were never a
    // page (free space of a grown file) are no page to check.
    uint32_t nChecksumPassed = 0;
    uint32_t nChecksumFailed = 0;
    bool bShowIndexIdHigh = false;
    STBootInfo boot;
    std::map<uint16_t, uint32_t> byHeaderWord;
    std::map<STPageOwner, uint32_t> byOwner;
};

// The census of the database's primary file.
STPageCensus TakePageCensus(const ferrox::CPageReader& reader, const std::string& path);

std::string FormatCensusText(const STPageCensus& census);
std::string FormatCensusJson(const STPageCensus& census);

// "data", "IAM", …; empty for a header word of no known page type.
std::string GetPageTypeName(uint16_t headerWord);

}  // namespace tarnwick
