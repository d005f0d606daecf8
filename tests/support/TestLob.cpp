#include "TestLob.h"

#include <algorithm>

#include "pages/ByteOrder.h"

namespace testdb {

using namespace ferrox;

namespace {

constexpr uint8_t kFragmentStatus = static_cast<uint8_t>(record::kBlobFragment << 1);

Bytes FragmentHead(uint64_t blobId, uint16_t type, size_t totalLength) {
    Bytes out(lob::kFragmentType + 2, 0);
    out[lob::kStatus] = kFragmentStatus;
    StoreU16(out.data() + lob::kLength, static_cast<uint16_t>(totalLength));
    StoreU64(out.data() + lob::kBlobId, blobId);
    StoreU16(out.data() + lob::kFragmentType, type);
    return out;
}

}  // namespace

Bytes BuildSmallRoot(uint64_t blobId, const Bytes& data) {
    Bytes out = FragmentHead(blobId, lob::kSmallRoot, lob::kSmallRootData + data.size());
    out.resize(lob::kSmallRootData, 0);
    StoreU16(out.data() + lob::kSmallRootLength, static_cast<uint16_t>(data.size()));
    AppendBytes(out, data);
    return out;
}

Bytes BuildDataFragment(uint64_t blobId, const Bytes& data) {
    Bytes out = FragmentHead(blobId, lob::kDataFragment, lob::kDataFragmentData + data.size());
    AppendBytes(out, data);
    return out;
}

Bytes BuildInternalNode(uint64_t blobId, const std::vector<STLobLink>& links, uint16_t level, uint16_t maxLinks) {
    const uint16_t room = std::max<uint16_t>(maxLinks, static_cast<uint16_t>(links.size()));
    Bytes out = FragmentHead(blobId, lob::kInternalNode, lob::kInternalLinks + lob::kInternalLinkSize * room);
    out.resize(lob::kInternalLinks + lob::kInternalLinkSize * room, 0);
    StoreU16(out.data() + lob::kMaxLinks, room);
    StoreU16(out.data() + lob::kLinkCount, static_cast<uint16_t>(links.size()));
    StoreU16(out.data() + lob::kNodeLevel, level);
    for (size_t j = 0; j < links.size(); ++j) {
        uint8_t* l = out.data() + lob::kInternalLinks + lob::kInternalLinkSize * j;
        StoreU32(l, links[j].nOffset);
        StoreU32(l + record::kTextPointerPage, links[j].nPage);
        StoreU16(l + record::kTextPointerFile, links[j].nFile);
        StoreU16(l + record::kTextPointerSlot, links[j].nSlot);
    }
    return out;
}

Bytes BuildLargeRoot(uint64_t blobId, const std::vector<STLobLink>& links, uint16_t type, uint16_t level) {
    const uint16_t room = std::max<uint16_t>(5, static_cast<uint16_t>(links.size()));
    const size_t size = lob::kLargeRootLinks + lob::kLargeRootLinkSize * room;
    Bytes out = FragmentHead(blobId, type, size);
    out.resize(size, 0);
    StoreU16(out.data() + lob::kMaxLinks, room);
    StoreU16(out.data() + lob::kLinkCount, static_cast<uint16_t>(links.size()));
    StoreU16(out.data() + lob::kNodeLevel, level);
    for (size_t j = 0; j < links.size(); ++j) {
        uint8_t* l = out.data() + lob::kLargeRootLinks + lob::kLargeRootLinkSize * j;
        StoreU32(l + record::kOffRowLinkSizeField, links[j].nOffset);
        StoreU32(l + record::kOffRowLinkPage, links[j].nPage);
        StoreU16(l + record::kOffRowLinkFile, links[j].nFile);
        StoreU16(l + record::kOffRowLinkSlot, links[j].nSlot);
    }
    return out;
}

CTestPage MakeTextPage(uint32_t pageNumber, uint32_t objectId, uint16_t headerWord) {
    CTestPage p(headerWord, pageNumber);
    p.SetObjectId(objectId).SetIndexId(255).SetFlagBits(0x0000);
    return p;
}

}  // namespace testdb
