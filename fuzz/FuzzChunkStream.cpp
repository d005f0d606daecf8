// The chunk stream of a compressed backup file: its chunks indexed (damaged lengths measured,
// cut chains and padding passed), then the whole stream read piece by piece on several threads
// and a part of it again by positioned reads, which must give the same bytes. Input: byte 0
// the threads (low 2 bits, plus one), bytes 1-4 where the positioned read starts, then the
// file after its 8-byte magic (which the target puts back).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BackupInputWalk.h"
#include "backup/BackupFormat.h"
#include "backup/BackupMedium.h"
#include "pages/ByteOrder.h"

namespace {

constexpr size_t kPrefix = 5;
constexpr size_t kCompared = 1u << 20;  // bytes compared between the two ways of reading

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ferrox::backup;
    if (size < kPrefix) return 0;
    const unsigned threads = (data[0] & 3) + 1;
    std::vector<uint8_t> file(kCompressedMagic, kCompressedMagic + kCompressedMagicSize);
    file.insert(file.end(), data + kPrefix, data + size);
    std::string why;
    auto medium = CBackupMedium::Open(std::make_unique<fuzzbackup::CMemoryFile>(file.data(), file.size()), &why);
    if (!medium) return 0;
    const uint64_t stream = medium->GetStreamSize();
    // Where the positioned read starts: somewhere in the stream, so that it meets chunk edges.
    const uint64_t from = stream ? ferrox::LoadU32(data + 1) % stream : 0;
    std::vector<uint8_t> again;
    uint64_t last = 0;
    medium->ReadRange(0, stream, threads, [&](uint64_t at, const uint8_t* piece, size_t n) {
        // Pieces come in stream order, inside the range asked for.
        if (at < last || at + n > stream || n == 0) __builtin_trap();
        last = at + n;
        // The same bytes by positioned reads (through the decoded-chunk cache).
        const uint64_t begin = std::max(at, from);
        const uint64_t end = std::min<uint64_t>(at + n, from + kCompared);
        if (begin < end) {
            again.resize(end - begin);
            if (medium->ReadAt(begin, again.data(), again.size()) == again.size() &&
                std::memcmp(again.data(), piece + (begin - at), again.size()) != 0)
                __builtin_trap();
        }
        return true;
    });
    (void)medium->GetBadChunkCount();
    return 0;
}
