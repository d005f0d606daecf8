#include "backup/BackupMedium.h"

#include <wimlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "backup/BackupFormat.h"
#include "pages/ByteOrder.h"

namespace ferrox::backup {
namespace {

// A decompressor per use: wimlib's decompressors keep state and are not shared between threads.
class CXpressDecoder {
public:
    CXpressDecoder() {
        if (wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_XPRESS, kChunkMaxDecoded, &m_pDecoder) != 0)
            m_pDecoder = nullptr;
    }
    ~CXpressDecoder() {
        if (m_pDecoder) wimlib_free_decompressor(m_pDecoder);
    }
    CXpressDecoder(const CXpressDecoder&) = delete;
    CXpressDecoder& operator=(const CXpressDecoder&) = delete;

    bool Decode(const uint8_t* in, size_t nIn, uint8_t* out, size_t nOut) const {
        return m_pDecoder && nIn > 0 && wimlib_decompress(in, nIn, out, nOut, m_pDecoder) == 0;
    }

private:
    wimlib_decompressor* m_pDecoder = nullptr;
};

struct STChunkHeader {
    uint8_t nKind = 0;
    uint32_t nDecoded = 0;
    uint32_t nCompressed = 0;
};

bool ReadChunkHeader(const CRandomAccessFile& file, uint64_t pos, STChunkHeader* out) {
    uint8_t h[kChunkHeaderSize];
    if (file.ReadAt(pos, h, sizeof h) != sizeof h) return false;
    out->nKind = h[kChunkKind];
    out->nDecoded = uint32_t(h[kChunkUnits]) * kChunkUnitSize;
    out->nCompressed = LoadU16(h + kChunkCompressedLength);
    return true;
}

// A chunk header as the writer makes them: a decoded length of 1 to 128 units, a compressed
// length that fits, and the run of zeros in the middle of the header.
bool PlausibleChunkHeader(const uint8_t* h, uint64_t pos, uint64_t size) {
    if (h[kChunkKind] != kChunkPlain || h[kChunkUnits] == 0 || uint32_t(h[kChunkUnits]) * kChunkUnitSize > kChunkMaxDecoded) return false;
    const uint32_t nCompressed = LoadU16(h + kChunkCompressedLength);
    if (nCompressed == 0 || nCompressed > uint32_t(h[kChunkUnits]) * kChunkUnitSize + kChunkUnitSize) return false;
    for (uint32_t i = 12; i < 24; ++i)
        if (h[i] != 0) return false;
    return pos + kChunkHeaderSize + nCompressed <= size;
}

bool PlausibleChunk(const CRandomAccessFile& file, uint64_t pos) {
    uint8_t h[kChunkHeaderSize];
    return file.ReadAt(pos, h, sizeof h) == sizeof h && PlausibleChunkHeader(h, pos, file.GetSize());
}

bool IsMediaBlock(const CRandomAccessFile& file, uint64_t pos) {
    if (pos % kMediaBlockSize != 0) return false;
    uint8_t t[4];
    return file.ReadAt(pos, t, 4) == 4 && LoadU32(t) == kSfmb;
}

// The next chunk header or media block at or after from, read a window at a time so that a long
// stretch of padding or damage costs one pass; the file size when there is none.
uint64_t FindNextHeader(const CRandomAccessFile& file, uint64_t from) {
    const uint64_t size = file.GetSize();
    constexpr size_t kWindow = 1u << 16;
    std::vector<uint8_t> w(kWindow + kChunkHeaderSize);
    for (uint64_t base = from; base + kChunkHeaderSize <= size; base += kWindow) {
        const size_t got = file.ReadAt(base, w.data(), w.size());
        if (got < kChunkHeaderSize) break;
        const size_t last = std::min<size_t>(got - kChunkHeaderSize, kWindow - 1);
        for (size_t i = 0; i <= last; ++i) {
            const uint64_t pos = base + i;
            if (pos % kMediaBlockSize == 0 && LoadU32(&w[i]) == kSfmb) return pos;
            if (w[i] == kChunkPlain && PlausibleChunkHeader(&w[i], pos, size)) return pos;
        }
    }
    return size;
}

bool IsEncryptedKind(uint8_t kind) {
    return std::find(std::begin(kChunkEncryptedKinds), std::end(kChunkEncryptedKinds), kind) !=
           std::end(kChunkEncryptedKinds);
}

// A tape-format file whose first block is damaged: the blocks of its first set still lie at
// their boundaries after it. Two kinds of them (a soft filemark, the set's start, its volume,
// its configuration) tell a backup; bytes at a boundary of any other file name neither.
bool HasTapeBlocksAfterHead(const uint8_t* head, size_t n) {
    std::vector<uint32_t> kinds;
    for (size_t pos = kBlockBoundary; pos + kBlockHeaderSize <= n; pos += kBlockBoundary) {
        const uint32_t tag = LoadU32(head + pos);
        const uint32_t first = LoadU16(head + pos + kBlockFirstStream);
        const bool block = tag == kSfmb || ((tag == kSset || tag == kVolb || tag == kMsci) && first >= kBlockHeaderSize &&
                                            first < kHeadProbeSize);
        if (block && std::find(kinds.begin(), kinds.end(), tag) == kinds.end()) kinds.push_back(tag);
    }
    return kinds.size() >= 2;
}

// A compressed file whose header block is damaged: its media block follows the header, and the
// chunk chain starts after that.
bool HasChunksAfterHead(const uint8_t* head, size_t n) {
    constexpr size_t kFirstChunk = kCompressedHeaderSize + kMediaBlockSize;
    return n >= kFirstChunk + kChunkHeaderSize && LoadU32(head + kCompressedHeaderSize) == kSfmb &&
           PlausibleChunkHeader(head + kFirstChunk, kFirstChunk, UINT64_MAX);
}

}  // namespace

CBackupMedium::CBackupMedium(std::unique_ptr<CRandomAccessFile> file, EMediumKind kind)
    : m_file(std::move(file)), m_kind(kind) {}

CBackupMedium::~CBackupMedium() = default;

bool CBackupMedium::LooksLikeBackup(const uint8_t* head, size_t n) {
    if (n >= 4 && LoadU32(head) == kTape) return true;
    if (n >= kCompressedMagicSize && std::memcmp(head, kCompressedMagic, kCompressedMagicSize) == 0) return true;
    return HasTapeBlocksAfterHead(head, n) || HasChunksAfterHead(head, n);
}

std::unique_ptr<CBackupMedium> CBackupMedium::Open(std::unique_ptr<CRandomAccessFile> file, std::string* why,
                                                   bool* pEncrypted) {
    if (pEncrypted) *pEncrypted = false;
    std::vector<uint8_t> head(kHeadProbeSize);
    const size_t n = file ? file->ReadAt(0, head.data(), head.size()) : 0;
    const bool tape = n >= 4 && LoadU32(head.data()) == kTape;
    if (tape || (!HasChunksAfterHead(head.data(), n) && HasTapeBlocksAfterHead(head.data(), n))) {
        // Nothing is taken from a damaged first block: the set's own blocks say what the file holds.
        std::unique_ptr<CBackupMedium> m(new CBackupMedium(std::move(file), EMediumKind::Tape));
        m->m_nStreamSize = m->m_file->GetSize();
        m->m_bHeadDamaged = !tape;
        return m;
    }
    const bool magic = n >= kCompressedMagicSize && std::memcmp(head.data(), kCompressedMagic, kCompressedMagicSize) == 0;
    if (magic || HasChunksAfterHead(head.data(), n)) {
        // The header block holds nothing the chain needs: its chunks are found after it.
        std::unique_ptr<CBackupMedium> m(new CBackupMedium(std::move(file), EMediumKind::Compressed));
        m->m_bHeadDamaged = !magic;
        if (!m->IndexChunks(why, pEncrypted)) return nullptr;
        return m;
    }
    if (why) *why = "not a backup file (it starts neither with TAPE nor with MSSQLBAK)";
    return nullptr;
}

bool CBackupMedium::DecodeChunk(const CRandomAccessFile& file, const STChunk& chunk, uint8_t* out) {
    std::vector<uint8_t> in(chunk.nCompressed);
    if (file.ReadAt(chunk.nFileOffset, in.data(), in.size()) != in.size()) return false;
    const CXpressDecoder decoder;
    return decoder.Decode(in.data(), in.size(), out, chunk.nDecoded);
}

// The chunks follow one another; zeros, a trailer and media blocks may lie between two runs of
// them. A chunk whose stated length does not lead to the next header is measured by the next
// header found (a damaged length), and when it still does not decode its bytes are missing.
bool CBackupMedium::IndexChunks(std::string* why, bool* pEncrypted) {
    const CRandomAccessFile& file = *m_file;
    const uint64_t size = file.GetSize();
    uint64_t pos = kCompressedHeaderSize;
    uint64_t stream = 0;
    while (pos + kChunkHeaderSize <= size) {
        if (IsMediaBlock(file, pos)) {
            pos += kMediaBlockSize;
            continue;
        }
        STChunkHeader h;
        if (!ReadChunkHeader(file, pos, &h)) break;
        if (IsEncryptedKind(h.nKind) && h.nDecoded > 0 && h.nCompressed > 0) {
            if (pEncrypted) *pEncrypted = true;
            if (why) *why = "the backup is encrypted (its blocks are not plain compressed data)";
            return false;
        }
        if (h.nKind == kChunkPlain && h.nDecoded > 0 && h.nDecoded <= kChunkMaxDecoded && h.nCompressed > 0) {
            const uint64_t data = pos + kChunkHeaderSize;
            if (data + h.nCompressed > size) {
                // A cut file: the chunk's bytes run past its end.
                m_nChainBrokenAt = pos;
                break;
            }
            STChunk c{data, h.nCompressed, h.nDecoded, stream};
            const uint64_t next = data + h.nCompressed;
            if (next + kChunkHeaderSize <= size && !PlausibleChunk(file, next) && !IsMediaBlock(file, next)) {
                // The stated length leads nowhere: the next header found from inside the chunk
                // gives its true length (a damaged length), unless the chunk decodes as stated
                // and the chain simply ends there.
                const uint64_t q = FindNextHeader(file, data + 1);
                std::vector<uint8_t> probe(c.nDecoded);
                STChunk measured = c;
                measured.nCompressed = static_cast<uint32_t>(std::min<uint64_t>(q - data, UINT32_MAX));
                const bool inside = q < next && DecodeChunk(file, measured, probe.data());
                if (inside || !DecodeChunk(file, c, probe.data())) {
                    if (!m_nChainBrokenAt) m_nChainBrokenAt = pos;
                    const bool ok = inside || (q - data <= 2 * kChunkMaxDecoded && DecodeChunk(file, measured, probe.data()));
                    m_chunks.push_back(measured);
                    m_badChunk.push_back(ok ? 0 : 1);
                    stream += c.nDecoded;
                    pos = q;
                    continue;
                }
            }
            m_chunks.push_back(c);
            m_badChunk.push_back(0);
            stream += c.nDecoded;
            pos = next;
            continue;
        }
        // Not a chunk: padding or a trailer up to the next run of chunks or media block.
        pos = FindNextHeader(file, pos + 1);
    }
    m_nStreamSize = stream;
    if (m_chunks.empty()) {
        if (why) *why = "the compressed backup holds no readable block";
        return false;
    }
    return true;
}

size_t CBackupMedium::GetBadChunkCount() const {
    std::lock_guard<std::mutex> lock(m_cacheLock);
    return static_cast<size_t>(std::count(m_badChunk.begin(), m_badChunk.end(), uint8_t(1)));
}

size_t CBackupMedium::ChunkAt(uint64_t streamOffset) const {
    auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), streamOffset,
                               [](uint64_t off, const STChunk& c) { return off < c.nStreamOffset; });
    return static_cast<size_t>(it - m_chunks.begin()) - 1;
}

std::shared_ptr<const std::vector<uint8_t>> CBackupMedium::CachedChunk(size_t index) const {
    {
        std::lock_guard<std::mutex> lock(m_cacheLock);
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->first != index) continue;
            m_cache.splice(m_cache.begin(), m_cache, it);
            return m_cache.front().second;
        }
        if (m_badChunk[index]) return nullptr;
    }
    auto data = std::make_shared<std::vector<uint8_t>>(m_chunks[index].nDecoded);
    const bool ok = DecodeChunk(*m_file, m_chunks[index], data->data());
    std::lock_guard<std::mutex> lock(m_cacheLock);
    if (!ok) {
        m_badChunk[index] = 1;
        return nullptr;
    }
    m_cache.emplace_front(index, data);
    if (m_cache.size() > kCacheChunks) m_cache.pop_back();
    return data;
}

size_t CBackupMedium::ReadAt(uint64_t offset, void* buffer, size_t n) const {
    if (m_kind == EMediumKind::Tape) return m_file->ReadAt(offset, buffer, n);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n && offset + done < m_nStreamSize) {
        const uint64_t at = offset + done;
        const size_t i = ChunkAt(at);
        const auto chunk = CachedChunk(i);
        if (!chunk) break;
        const size_t inChunk = static_cast<size_t>(at - m_chunks[i].nStreamOffset);
        const size_t take = std::min(n - done, chunk->size() - inChunk);
        std::memcpy(out + done, chunk->data() + inChunk, take);
        done += take;
    }
    return done;
}

uint64_t CBackupMedium::ReadRange(uint64_t offset, uint64_t length, unsigned nThreads, const PieceFn& fn) const {
    if (m_kind == EMediumKind::Compressed) return ReadRangeCompressed(offset, length, nThreads, fn);
    constexpr size_t kWindow = 4u << 20;
    std::vector<uint8_t> window(static_cast<size_t>(std::min<uint64_t>(length, kWindow)));
    uint64_t done = 0;
    while (done < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, window.size()));
        const size_t got = m_file->ReadAt(offset + done, window.data(), want);
        if (got == 0 || !fn(offset + done, window.data(), got)) break;
        done += got;
        if (got < want) break;
    }
    return done;
}

// Chunks are decoded on nThreads workers, a group of consecutive chunks at a time (one wake-up
// per group, not per chunk: a chunk decodes in tens of microseconds), each worker taking the
// next group not yet taken; the groups are handed over in stream order by the caller's thread.
// The workers run at most a window of groups ahead of the hand-over, so memory stays a few
// groups per thread however long the range; a range of one group is decoded by the caller
// alone. A chunk that does not decode is skipped (the next piece then does not follow the
// previous one).
uint64_t CBackupMedium::ReadRangeCompressed(uint64_t offset, uint64_t length, unsigned nThreads,
                                            const PieceFn& fn) const {
    if (length == 0 || offset >= m_nStreamSize) return 0;
    const uint64_t end = std::min(offset + length, m_nStreamSize);
    const size_t first = ChunkAt(offset);
    const size_t last = ChunkAt(end - 1);
    constexpr size_t kGroup = 16;
    const size_t groups = (last - first) / kGroup + 1;
    nThreads = static_cast<unsigned>(std::clamp<size_t>(nThreads, 1, groups));
    struct STGroup {
        std::vector<std::vector<uint8_t>> chunks;
        std::vector<uint8_t> ok;
        bool bReady = false;
    };
    auto decodeGroup = [&](size_t g, const CXpressDecoder& decoder, std::vector<uint8_t>& in, STGroup& group) {
        const size_t from = first + g * kGroup;
        const size_t count = std::min(kGroup, last + 1 - from);
        group.chunks.resize(count);
        group.ok.assign(count, 0);
        for (size_t k = 0; k < count; ++k) {
            const STChunk& c = m_chunks[from + k];
            group.chunks[k].resize(c.nDecoded);
            in.resize(c.nCompressed);
            group.ok[k] = !m_badChunk[from + k] && m_file->ReadAt(c.nFileOffset, in.data(), in.size()) == in.size() &&
                          decoder.Decode(in.data(), in.size(), group.chunks[k].data(), c.nDecoded);
        }
    };
    uint64_t total = 0;
    // Hands the group's pieces over; false when fn wants no more.
    auto handGroup = [&](size_t g, const STGroup& group) {
        for (size_t k = 0; k < group.chunks.size(); ++k) {
            const size_t i = first + g * kGroup + k;
            const STChunk& c = m_chunks[i];
            if (!group.ok[k]) {
                std::lock_guard<std::mutex> l(m_cacheLock);
                m_badChunk[i] = 1;
                continue;
            }
            const uint64_t from = std::max(offset, c.nStreamOffset);
            const uint64_t to = std::min(end, c.nStreamOffset + c.nDecoded);
            if (from >= to) continue;
            const size_t n = static_cast<size_t>(to - from);
            total += n;
            if (!fn(from, group.chunks[k].data() + (from - c.nStreamOffset), n)) return false;
        }
        return true;
    };
    if (nThreads == 1) {
        const CXpressDecoder decoder;
        std::vector<uint8_t> in;
        STGroup group;
        for (size_t g = 0; g < groups; ++g) {
            decodeGroup(g, decoder, in, group);
            if (!handGroup(g, group)) break;
        }
        return total;
    }
    const size_t window = size_t(nThreads) * 2;
    std::vector<STGroup> slots(window);
    std::mutex lock;
    std::condition_variable decoded, handed;
    size_t nextToDecode = 0;
    size_t nextToHand = 0;
    bool stopped = false;
    auto work = [&] {
        const CXpressDecoder decoder;
        std::vector<uint8_t> in;
        STGroup group;
        for (;;) {
            size_t g = 0;
            {
                std::unique_lock<std::mutex> l(lock);
                handed.wait(l, [&] { return stopped || nextToDecode >= groups || nextToDecode < nextToHand + window; });
                if (stopped || nextToDecode >= groups) return;
                g = nextToDecode++;
            }
            decodeGroup(g, decoder, in, group);
            {
                std::lock_guard<std::mutex> l(lock);
                STGroup& slot = slots[g % window];
                std::swap(slot.chunks, group.chunks);
                std::swap(slot.ok, group.ok);
                slot.bReady = true;
            }
            decoded.notify_one();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < nThreads; ++t) threads.emplace_back(work);
    STGroup group;
    for (size_t g = 0; g < groups; ++g) {
        {
            std::unique_lock<std::mutex> l(lock);
            STGroup& slot = slots[g % window];
            decoded.wait(l, [&] { return slot.bReady; });
            std::swap(group.chunks, slot.chunks);
            std::swap(group.ok, slot.ok);
            slot.bReady = false;
            ++nextToHand;
        }
        // One group's room was made: one worker can take the next group.
        handed.notify_one();
        if (!handGroup(g, group)) break;
    }
    {
        std::lock_guard<std::mutex> l(lock);
        stopped = true;
    }
    handed.notify_all();
    for (auto& t : threads) t.join();
    return total;
}

}  // namespace ferrox::backup
