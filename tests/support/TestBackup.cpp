#include "TestBackup.h"

#include <wimlib.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "TestFileCatalog.h"
#include "backup/BackupFormat.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"

namespace testbackup {

namespace bf = ferrox::backup;
using ferrox::StoreU16;
using ferrox::StoreU32;
using ferrox::StoreU64;

namespace {

constexpr size_t kBlock = 1024;
constexpr uint32_t kPage = ferrox::page::kPageSize;
constexpr size_t kChunk = 32768;   // small enough that even random bytes fit the 16-bit length

using Bytes = std::vector<uint8_t>;

void PutText(Bytes& b, size_t pairPos, const std::u16string& text) {
    const size_t off = b.size();
    for (char16_t c : text) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    StoreU16(&b[pairPos], static_cast<uint16_t>(text.size() * 2));
    StoreU16(&b[pairPos + 2], static_cast<uint16_t>(off));
}

void PutDate(uint8_t* p, uint32_t minutes) {
    const uint64_t year = 2024, month = 1, day = 1 + minutes / 1440 % 28, hour = 10 + minutes / 60 % 12;
    const uint64_t v = year << 26 | month << 22 | day << 17 | hour << 12 | uint64_t(minutes % 60) << 6;
    for (uint32_t i = 0; i < bf::kPackedDateSize; ++i) p[i] = uint8_t(v >> (8 * (bf::kPackedDateSize - 1 - i)));
}

void AppendStream(Bytes& out, uint32_t id, const Bytes& data, uint16_t encryption = 0) {
    Bytes h(bf::kStreamHeaderSize);
    StoreU32(&h[bf::kStreamId], id);
    StoreU64(&h[bf::kStreamLength], data.size());
    StoreU16(&h[bf::kStreamEncryption], encryption);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % bf::kStreamAlign) out.push_back(0);
}

// A descriptor block: its fixed part, its streams, and a pad stream up to the block boundary.
void AppendBlock(Bytes& out, uint32_t type, Bytes fixed, const std::vector<std::pair<uint32_t, Bytes>>& streams,
                 uint16_t encryption = 0) {
    const size_t start = out.size();
    StoreU32(&fixed[bf::kBlockType], type);
    StoreU16(&fixed[bf::kBlockFirstStream], static_cast<uint16_t>(fixed.size()));
    out.insert(out.end(), fixed.begin(), fixed.end());
    for (const auto& [id, data] : streams) AppendStream(out, id, data, id == bf::kStreamMqda ? encryption : 0);
    const size_t used = out.size() - start + bf::kStreamHeaderSize;
    const size_t padded = (used + kBlock - 1) / kBlock * kBlock;
    AppendStream(out, bf::kStreamSpad, Bytes(padded - used));
}

void AppendMediaBlock(Bytes& out) {
    Bytes b(512);
    StoreU32(&b[bf::kBlockType], bf::kSfmb);
    StoreU16(&b[bf::kBlockFirstStream], 512);
    out.insert(out.end(), b.begin(), b.end());
}

Bytes Configuration(const STSet& set, bool finished) {
    Bytes scin(bf::kScinMinSize);
    StoreU32(&scin[0], bf::kRecScin);
    StoreU32(&scin[bf::kScinBackupType], set.kind);
    PutDate(&scin[bf::kScinStartDate], set.nMinute);
    if (finished) PutDate(&scin[bf::kScinFinishDate], set.nMinute + 1);
    PutText(scin, bf::kScinDatabaseName, set.strDatabase);
    PutText(scin, bf::kScinServerName, set.strServer);
    StoreU32(&scin[bf::kRecLength], static_cast<uint32_t>(scin.size()));
    Bytes out = scin;
    auto fileRecord = [&](uint32_t id, bool log, const std::u16string& logical, const std::u16string& physical) {
        Bytes r(bf::kSfinMinSize);
        StoreU32(&r[0], bf::kRecSfin);
        StoreU32(&r[bf::kSfinFileId], id);
        StoreU32(&r[bf::kSfinFileKind], log ? bf::kSfinKindLog : 1);
        PutText(r, bf::kSfinLogicalName, logical);
        PutText(r, bf::kSfinPhysicalName, physical);
        StoreU32(&r[bf::kRecLength], static_cast<uint32_t>(r.size()));
        out.insert(out.end(), r.begin(), r.end());
    };
    for (const STFile& f : set.files) {
        const std::u16string n = set.strDatabase + (f.nFileId == 1 ? u"" : u"_" + std::u16string(1, char16_t(u'0' + f.nFileId % 10)));
        fileRecord(f.nFileId, false, f.strLogicalName.empty() ? n : f.strLogicalName,
                   f.strPhysicalName.empty() ? u"D:\\Data\\" + n + (f.nFileId == 1 ? u".mdf" : u".ndf") : f.strPhysicalName);
    }
    fileRecord(2, true, set.strDatabase + u"_log", u"D:\\Data\\" + set.strDatabase + u"_log.ldf");
    return out;
}

bool IsZeroPage(const uint8_t* p) {
    for (uint32_t i = 0; i < kPage; ++i)
        if (p[i]) return false;
    return true;
}

// The pages of the set a stripe holds: extents dealt to the stripes in turn.
Bytes DataStream(const STSet& set, int stripe, int stripes, const STOptions& options) {
    Bytes data(bf::kMqdaLeadBytes);
    if (set.kind == kLog) return {};
    std::mt19937 random(7);
    for (const STFile& f : set.files) {
        if (f.bPagesLeftOut) continue;
        const uint32_t count = static_cast<uint32_t>(f.image.size() / kPage);
        const auto listed = set.pages.find(f.nFileId);
        for (uint32_t p = 0; p < count; ++p) {
            const uint8_t* page = f.image.data() + size_t(p) * kPage;
            const bool held = set.kind == kFull ? !IsZeroPage(page) : listed != set.pages.end() && listed->second.count(p);
            if (!held || int(p / 8) % stripes != stripe) continue;
            const size_t at = data.size();
            data.insert(data.end(), page, page + kPage);
            if (f.nFileId == 1 && p == options.nRandomPage)
                for (uint32_t i = 0; i < kPage; ++i) data[at + i] = uint8_t(random());
        }
    }
    return data;
}

Bytes SetStream(const STSet& set, uint16_t number, int stripe, const STOptions& options) {
    Bytes out;
    Bytes sset(bf::kSsetBlockSize);
    StoreU32(&sset[bf::kSsetAttributes], set.kind == kLog ? bf::kSsetIncrementalBit
                                         : set.kind == kDifferential ? bf::kSsetDifferentialBit : bf::kSsetNormalBit);
    StoreU16(&sset[bf::kSsetNumber], number);
    PutDate(&sset[bf::kSsetWriteDate], set.nMinute);
    PutText(sset, bf::kSsetName, set.strDatabase + u"-Backup");
    AppendBlock(out, bf::kSset, sset, {});
    AppendBlock(out, bf::kVolb, Bytes(bf::kBlockHeaderSize), {});
    AppendBlock(out, bf::kMsci, Bytes(bf::kBlockHeaderSize + 4), {{bf::kStreamMqci, Configuration(set, false)}});
    const Bytes data = DataStream(set, stripe, options.nStripes, options);
    if (!data.empty())
        AppendBlock(out, bf::kMsda, Bytes(bf::kBlockHeaderSize + 8), {{bf::kStreamMqda, data}},
                    set.bEncryptedStream ? 1 : 0);
    AppendBlock(out, bf::kMstl, Bytes(bf::kBlockHeaderSize + 8), {{bf::kStreamMqtl, Bytes(512, 0x5a)}});
    AppendBlock(out, bf::kMsls, Bytes(bf::kBlockHeaderSize + 4), {{bf::kStreamMqci, Configuration(set, true)}});
    AppendMediaBlock(out);
    Bytes eset(bf::kEsetBlockSize);
    StoreU16(&eset[bf::kEsetNumber], number);
    AppendBlock(out, bf::kEset, eset, {});
    AppendMediaBlock(out);
    return out;
}

Bytes TapeBlock(int stripe) {
    Bytes tape(bf::kTapeBlockSize);
    StoreU32(&tape[bf::kTapeFamilyId], 0x5eed0000u + uint32_t(stripe));
    StoreU16(&tape[bf::kTapeSequence], 1);
    StoreU16(&tape[bf::kTapeSoftFilemarkSize], 1);
    StoreU16(&tape[bf::kTapeLogicalBlockSize], kBlock);
    tape[bf::kTapeMajorVersion] = 1;
    Bytes out;
    AppendBlock(out, bf::kTape, tape, {});
    AppendMediaBlock(out);
    return out;
}

// The stream as chunks of XPRESS-compressed bytes behind the compressed file's header.
Bytes Compress(const Bytes& stream, const STOptions& options) {
    Bytes out(bf::kCompressedHeaderSize);
    std::copy(bf::kCompressedMagic, bf::kCompressedMagic + bf::kCompressedMagicSize, out.begin());
    StoreU32(&out[8], 2);
    StoreU32(&out[12], 3);
    Bytes media(bf::kMediaBlockSize);
    StoreU32(&media[0], bf::kSfmb);
    out.insert(out.end(), media.begin(), media.end());
    wimlib_compressor* c = nullptr;
    if (wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_XPRESS, kChunk, 0, &c) != 0) throw std::runtime_error("wimlib");
    Bytes packed(kChunk * 2 + 1024);
    int index = 0;
    for (size_t at = 0; at < stream.size(); at += kChunk, ++index) {
        // The stream is made of whole blocks, so every chunk is a whole number of units.
        const size_t n = std::min(kChunk, stream.size() - at);
        const size_t got = wimlib_compress(stream.data() + at, n, packed.data(), packed.size(), c);
        if (got == 0 || got > UINT16_MAX) throw std::runtime_error("chunk does not compress");
        Bytes h(bf::kChunkHeaderSize);
        h[bf::kChunkKind] = bf::kChunkPlain;
        h[bf::kChunkUnits] = static_cast<uint8_t>(n / bf::kChunkUnitSize);
        StoreU16(&h[bf::kChunkCompressedLength], static_cast<uint16_t>(index == options.nBadLengthChunk ? got + 37 : got));
        StoreU32(&h[4], static_cast<uint32_t>(index + 1));
        StoreU32(&h[8], 0x2c);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(got));
    }
    wimlib_free_compressor(c);
    while (out.size() % bf::kMediaBlockSize) out.push_back(0);
    out.insert(out.end(), media.begin(), media.end());
    return out;
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

STSet FullBackupOf(testdb::CTestDatabase& db, uint32_t minute) {
    STSet set;
    set.strDatabase = db.GetName();
    set.nMinute = minute;
    for (const testdb::STTestFile* f : db.GetFiles())
        set.files.push_back({f->nId, db.FileImage(f->nId), ferrox::Utf8ToUtf16(testdb::LogicalName(db, *f)),
                             ferrox::Utf8ToUtf16(testdb::PhysicalName(db, *f))});
    return set;
}

std::vector<std::string> Write(const std::string& path, const std::vector<STSet>& sets, const STOptions& options) {
    std::vector<std::string> files;
    for (int stripe = 0; stripe < options.nStripes; ++stripe) {
        Bytes stream;
        for (size_t i = 0; i < sets.size(); ++i) {
            const Bytes s = SetStream(sets[i], static_cast<uint16_t>(i + 1), stripe, options);
            stream.insert(stream.end(), s.begin(), s.end());
        }
        Bytes file = TapeBlock(stripe);
        if (options.bCompressed)
            file = Compress(stream, options);
        else
            file.insert(file.end(), stream.begin(), stream.end());
        const std::string name = options.nStripes > 1 ? path + "." + std::to_string(stripe + 1) : path;
        std::ofstream(name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        files.push_back(name);
    }
    return files;
}

}  // namespace testbackup
