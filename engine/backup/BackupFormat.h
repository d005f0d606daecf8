#pragma once
// The on-disk layout of a backup file, declared once: the tape-format descriptor blocks and
// streams, the chunked container of a compressed backup, and the records of the configuration
// stream that names the database and its files. The reader and the test writer take their
// offsets from here.
#include <cstdint>

namespace ferrox::backup {

constexpr uint32_t MakeTag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Descriptor block types (the first four bytes of a block, ASCII).
constexpr uint32_t kTape = MakeTag('T', 'A', 'P', 'E');
constexpr uint32_t kSfmb = MakeTag('S', 'F', 'M', 'B');   // soft filemark: no streams
constexpr uint32_t kSset = MakeTag('S', 'S', 'E', 'T');   // a backup set starts
constexpr uint32_t kVolb = MakeTag('V', 'O', 'L', 'B');
constexpr uint32_t kMsci = MakeTag('M', 'S', 'C', 'I');   // the set's configuration (MQCI)
constexpr uint32_t kMsda = MakeTag('M', 'S', 'D', 'A');   // data pages (MQDA)
constexpr uint32_t kMstl = MakeTag('M', 'S', 'T', 'L');   // log records (MQTL)
constexpr uint32_t kMsls = MakeTag('M', 'S', 'L', 'S');   // the configuration again, finish time set
constexpr uint32_t kEset = MakeTag('E', 'S', 'E', 'T');   // the set ends
constexpr uint32_t kTsmp = MakeTag('T', 'S', 'M', 'P');

// The bytes read from a file's start to tell a backup whose first block is damaged by the
// descriptor blocks after it (a tape-format file puts its set's first blocks within 16 KB).
constexpr uint32_t kHeadProbeSize = 16384;
constexpr uint32_t kBlockBoundary = 512;

// Stream ids.
constexpr uint32_t kStreamSpad = MakeTag('S', 'P', 'A', 'D');   // pads to the next block
constexpr uint32_t kStreamApad = MakeTag('A', 'P', 'A', 'D');
constexpr uint32_t kStreamRaid = MakeTag('R', 'A', 'I', 'D');
constexpr uint32_t kStreamMqci = MakeTag('M', 'Q', 'C', 'I');
constexpr uint32_t kStreamMqda = MakeTag('M', 'Q', 'D', 'A');
constexpr uint32_t kStreamMqtl = MakeTag('M', 'Q', 'T', 'L');

// Common descriptor block header.
constexpr uint32_t kBlockType = 0;          // 4 ASCII
constexpr uint32_t kBlockAttributes = 4;    // u32
constexpr uint32_t kBlockFirstStream = 8;   // u16: offset of the first stream from the block
constexpr uint32_t kBlockStringType = 48;   // u8
constexpr uint32_t kBlockHeaderSize = 52;

// TAPE block (after the common header).
constexpr uint32_t kTapeFamilyId = 52;           // u32: one per media family (stripe)
constexpr uint32_t kTapeSequence = 60;           // u16
constexpr uint32_t kTapeSoftFilemarkSize = 64;   // u16, in 512-byte units
constexpr uint32_t kTapeSoftware = 80;           // (size, offset) of a UTF-16 name
constexpr uint32_t kTapeLogicalBlockSize = 84;   // u16
constexpr uint32_t kTapeMajorVersion = 93;       // u8
constexpr uint32_t kTapeBlockSize = 94;

// SSET block.
constexpr uint32_t kSsetAttributes = 52;     // u32
constexpr uint32_t kSsetNumber = 62;         // u16: position of the set in its media family
constexpr uint32_t kSsetName = 64;           // (size, offset)
constexpr uint32_t kSsetDescription = 68;    // (size, offset)
constexpr uint32_t kSsetUser = 76;           // (size, offset)
constexpr uint32_t kSsetWriteDate = 88;      // 5-byte packed date
constexpr uint32_t kSsetBlockSize = 98;
// Set attribute bits of the tape format: what kind of copy the set is.
constexpr uint32_t kSsetCopyBit = 0x02;
constexpr uint32_t kSsetNormalBit = 0x04;
constexpr uint32_t kSsetDifferentialBit = 0x08;
constexpr uint32_t kSsetIncrementalBit = 0x10;

// ESET block.
constexpr uint32_t kEsetNumber = 78;         // u16
constexpr uint32_t kEsetBlockSize = 86;

// Stream header, then the data, padded to a multiple of 4.
constexpr uint32_t kStreamId = 0;            // 4 ASCII
constexpr uint32_t kStreamLength = 8;        // u64
constexpr uint32_t kStreamEncryption = 16;   // u16: non-zero when the data is encrypted
constexpr uint32_t kStreamCompression = 18;  // u16
constexpr uint32_t kStreamHeaderSize = 22;
constexpr uint32_t kStreamAlign = 4;

// An MQDA stream holds this many bytes before its first page.
constexpr uint32_t kMqdaLeadBytes = 2;

// A 5-byte date: 14 bits year, 4 month, 5 day, 5 hour, 6 minute, 6 second, high bits first.
constexpr uint32_t kPackedDateSize = 5;

// Records of the configuration stream (MQCI): tag (4 ASCII), u32 length including the tag.
constexpr uint32_t kRecScin = MakeTag('S', 'C', 'I', 'N');   // the backup: database, server, times
constexpr uint32_t kRecSfgi = MakeTag('S', 'F', 'G', 'I');   // a filegroup
constexpr uint32_t kRecSfin = MakeTag('S', 'F', 'I', 'N');   // a database file
constexpr uint32_t kRecLength = 4;
constexpr uint32_t kRecHeaderSize = 8;
// SCIN fields.
constexpr uint32_t kScinBackupType = 16;     // u32: 1 database, 2 log, 5 differential database
constexpr uint32_t kScinStartDate = 77;      // packed date
constexpr uint32_t kScinFinishDate = 82;     // packed date; zero in the copy written before the data
constexpr uint32_t kScinDatabaseName = 104;  // (byte size, offset) of UTF-16 text
constexpr uint32_t kScinServerName = 108;
constexpr uint32_t kScinMinSize = 112;
constexpr uint32_t kScinTypeDatabase = 1;
constexpr uint32_t kScinTypeLog = 2;
constexpr uint32_t kScinTypeDifferential = 5;
// SFIN fields.
constexpr uint32_t kSfinFileId = 20;         // u32
constexpr uint32_t kSfinFileKind = 28;       // u32: 1 data file, 2 log file
constexpr uint32_t kSfinLogicalName = 48;    // (byte size, offset)
constexpr uint32_t kSfinPhysicalName = 52;
constexpr uint32_t kSfinMinSize = 56;
constexpr uint32_t kSfinKindLog = 2;

// Compressed container.
constexpr char kCompressedMagic[] = "MSSQLBAK";
constexpr uint32_t kCompressedMagicSize = 8;
constexpr uint32_t kCompressedHeaderSize = 4096;
constexpr uint32_t kMediaBlockSize = 4096;           // SFMB blocks stay uncompressed
constexpr uint32_t kChunkHeaderSize = 28;
constexpr uint32_t kChunkKind = 0;                   // u8
constexpr uint32_t kChunkUnits = 1;                  // u8: decoded length in 512-byte units
constexpr uint32_t kChunkCompressedLength = 2;       // u16
constexpr uint8_t kChunkPlain = 0x21;
constexpr uint32_t kChunkUnitSize = 512;
constexpr uint32_t kChunkMaxDecoded = 128 * kChunkUnitSize;   // 64 KiB, the most a chunk decodes to
// First bytes described for the blocks of encrypted backups.
constexpr uint8_t kChunkEncryptedKinds[] = {0x31, 0x33, 0x61, 0x71};

}  // namespace ferrox::backup
