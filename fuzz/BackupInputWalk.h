#pragma once
// What the backup fuzz target does with one input, shared with the regression test that replays
// the inputs it found: byte 0 even reads the rest as a backup (its sets listed, each placed and
// every page it holds read), odd as one compressed chunk whose decoded length is byte 1 in
// 512-byte units.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backup/BackupFormat.h"
#include "backup/BackupMedium.h"
#include "backup/BackupReader.h"
#include "platform/FileSystem.h"

namespace fuzzbackup {

class CMemoryFile final : public ferrox::CRandomAccessFile {
public:
    CMemoryFile(const uint8_t* data, size_t n) : m_bytes(data, data + n) {}
    size_t ReadAt(uint64_t offset, void* buffer, size_t n) const override {
        if (offset >= m_bytes.size()) return 0;
        const size_t take = std::min<uint64_t>(n, m_bytes.size() - offset);
        std::memcpy(buffer, m_bytes.data() + offset, take);
        return take;
    }
    uint64_t GetSize() const override { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

constexpr size_t kMaxSets = 4;
constexpr uint32_t kMaxPagesRead = 4096;

inline void WalkBackupInput(const uint8_t* data, size_t size) {
    using namespace ferrox::backup;
    if (size < 2) return;
    if (data[0] & 1) {
        STChunk chunk{2, static_cast<uint32_t>(size - 2), std::min<uint32_t>(data[1], 128) * kChunkUnitSize, 0};
        if (chunk.nDecoded == 0) return;
        std::vector<uint8_t> out(chunk.nDecoded);
        CBackupMedium::DecodeChunk(CMemoryFile(data, size), chunk, out.data());
        return;
    }
    std::vector<std::unique_ptr<ferrox::CRandomAccessFile>> files;
    files.push_back(std::make_unique<CMemoryFile>(data + 1, size - 1));
    CBackupReader reader;
    std::string why;
    if (!reader.Open(std::move(files), {"fuzz.bak"}, &why)) return;
    std::vector<uint8_t> page(8192);
    for (size_t s = 0; s < reader.GetSets().size() && s < kMaxSets; ++s) {
        if (!reader.Select(s, 2, &why)) continue;
        uint32_t read = 0;
        for (uint16_t file : reader.GetFileIds())
            for (uint32_t p = 0; p < reader.GetPageCount(file) && read < kMaxPagesRead; ++p, ++read)
                reader.ReadPage(file, p, page.data());
    }
}

}  // namespace fuzzbackup
