// The backup reader on a whole backup file, and the chunk decoder on one chunk. Input: byte 0
// even reads the rest as a backup (its sets listed, each placed and every page it holds read),
// odd as one compressed chunk whose decoded length is byte 1 in 512-byte units.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "backup/BackupFormat.h"
#include "backup/BackupMedium.h"
#include "backup/BackupReader.h"

namespace {

using fuzzsupport::CMemoryFile;

constexpr size_t kMaxSets = 4;
constexpr uint32_t kMaxPagesRead = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ferrox::backup;
    if (size < 2) return 0;
    if (data[0] & 1) {
        STChunk chunk{2, static_cast<uint32_t>(size - 2), std::min<uint32_t>(data[1], 128) * kChunkUnitSize, 0};
        if (chunk.nDecoded == 0) return 0;
        std::vector<uint8_t> out(chunk.nDecoded);
        CBackupMedium::DecodeChunk(CMemoryFile(data, size), chunk, out.data());
        return 0;
    }
    std::vector<std::unique_ptr<ferrox::CRandomAccessFile>> files;
    files.push_back(std::make_unique<CMemoryFile>(data + 1, size - 1));
    CBackupReader reader;
    std::string why;
    if (!reader.Open(std::move(files), {"fuzz.bak"}, &why)) return 0;
    std::vector<uint8_t> page(8192);
    for (size_t s = 0; s < reader.GetSets().size() && s < kMaxSets; ++s) {
        if (!reader.Select(s, 2, &why)) continue;
        uint32_t read = 0;
        for (uint16_t file : reader.GetFileIds())
            for (uint32_t p = 0; p < reader.GetPageCount(file) && read < kMaxPagesRead; ++p, ++read)
                reader.ReadPage(file, p, page.data());
    }
    return 0;
}
