#pragma once
// One backup file as the tape-format stream it carries. A tape-format file is that stream
// itself; a compressed file holds it as independent chunks, indexed when the file is opened and
// decoded on demand (a few decoded chunks are kept), many at once where a scan reads a range.
// No copy of the file is held in memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace ferrox::backup {

enum class EMediumKind { Tape, Compressed };

// A compressed chunk: where its bytes lie in the file and where its decoded bytes lie in the
// stream.
struct STChunk {
    uint64_t nFileOffset = 0;      // of the compressed bytes (after the chunk header)
    uint32_t nCompressed = 0;
    uint32_t nDecoded = 0;
    uint64_t nStreamOffset = 0;
};

class CBackupMedium {
public:
    ~CBackupMedium();
    CBackupMedium(const CBackupMedium&) = delete;
    CBackupMedium& operator=(const CBackupMedium&) = delete;

    // The file's kind from its first bytes; nullptr (with *why) when it is neither kind, or when
    // its blocks say it is encrypted (*pEncrypted is then set).
    static std::unique_ptr<CBackupMedium> Open(std::unique_ptr<CRandomAccessFile> file, std::string* why,
                                               bool* pEncrypted = nullptr);
    // True when the first bytes name a backup of either kind, also when its first block is
    // damaged and the blocks after it still tell one (head: kHeadProbeSize bytes, or the file).
    FERROXU_API static bool LooksLikeBackup(const uint8_t* head, size_t n);

    EMediumKind GetKind() const { return m_kind; }
    uint64_t GetStreamSize() const { return m_nStreamSize; }
    uint64_t GetFileSize() const { return m_file->GetSize(); }
    const std::vector<STChunk>& GetChunks() const { return m_chunks; }
    // The file's first block (the tape-format header or the compressed header) is damaged: the
    // file was told a backup by the blocks after it.
    bool IsHeadDamaged() const { return m_bHeadDamaged; }
    // Where the compressed chunk chain stopped early (a cut file, a bad length), 0 when it did not.
    uint64_t GetChainBrokenAt() const { return m_nChainBrokenAt; }
    // Chunks that do not decode: their stream bytes read as missing.
    size_t GetBadChunkCount() const;

    // Reads up to n stream bytes at a stream offset; returns the bytes delivered (short at the
    // end of the stream or before a chunk that does not decode).
    size_t ReadAt(uint64_t offset, void* buffer, size_t n) const;
    // Hands [offset, offset + length) of the stream to fn in contiguous pieces, in order. A
    // compressed range is decoded chunk by chunk on nThreads threads. A piece that cannot be
    // read ends the walk; returns the bytes handed over.
    using PieceFn = std::function<bool(uint64_t streamOffset, const uint8_t* data, size_t n)>;
    uint64_t ReadRange(uint64_t offset, uint64_t length, unsigned nThreads, const PieceFn& fn) const;

    // Decodes one chunk; false when it does not decode to its stated length.
    static bool DecodeChunk(const CRandomAccessFile& file, const STChunk& chunk, uint8_t* out);

private:
    CBackupMedium(std::unique_ptr<CRandomAccessFile> file, EMediumKind kind);
    bool IndexChunks(std::string* why, bool* pEncrypted);
    size_t ChunkAt(uint64_t streamOffset) const;
    // A decoded chunk from the cache, decoding it when absent; nullptr when it does not decode.
    std::shared_ptr<const std::vector<uint8_t>> CachedChunk(size_t index) const;
    uint64_t ReadRangeCompressed(uint64_t offset, uint64_t length, unsigned nThreads, const PieceFn& fn) const;

    std::unique_ptr<CRandomAccessFile> m_file;
    EMediumKind m_kind;
    uint64_t m_nStreamSize = 0;
    uint64_t m_nChainBrokenAt = 0;
    bool m_bHeadDamaged = false;
    std::vector<STChunk> m_chunks;
    mutable std::vector<uint8_t> m_badChunk;   // 1 for a chunk known not to decode

    // Enough for every reader of a recovery at once (the census, a table's data pages and its
    // long values on each worker) to find the chunks of its next pages still decoded: 4 MiB.
    static constexpr size_t kCacheChunks = 64;
    mutable std::mutex m_cacheLock;
    mutable std::list<std::pair<size_t, std::shared_ptr<const std::vector<uint8_t>>>> m_cache;
};

}  // namespace ferrox::backup
