// The backup reader on a whole backup file, and the chunk decoder on one chunk (see
// BackupInputWalk.h); tests/backup replays the inputs it found.
#include <cstddef>
#include <cstdint>

#include "BackupInputWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzbackup::WalkBackupInput(data, size);
    return 0;
}
