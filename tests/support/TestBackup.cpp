#include "TestBackup.h"

#include <wimlib.h>

#include <fstream>
#include <functional>
#include <memory>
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

// Where the written bytes go: a file, or the XPRESS chunks of a compressed backup in front of
// one. Everything is written as it is made, so a backup of a database of gigabytes never needs
// a copy of it in memory.
class CSink {
public:
    virtual ~CSink() = default;
    void Put(const uint8_t* p, size_t n) {
        m_nWritten += n;
        DoPut(p, n);
    }
    void Put(const Bytes& b) { Put(b.data(), b.size()); }
    uint64_t GetWritten() const { return m_nWritten; }

private:
    virtual void DoPut(const uint8_t* p, size_t n) = 0;
    uint64_t m_nWritten = 0;
};

class CFileSink final : public CSink {
public:
    explicit CFileSink(const std::string& path) : m_out(path, std::ios::binary | std::ios::trunc) {
        if (!m_out) throw std::runtime_error("cannot write " + path);
    }

private:
    void DoPut(const uint8_t* p, size_t n) override {
        m_out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
    }
    std::ofstream m_out;
};

// The stream cut into chunks of the options' size, each compressed on its own; a chunk that
// does not fit the 16-bit length compressed (random bytes) goes as two halves.
class CCompressingSink final : public CSink {
public:
    CCompressingSink(CSink& file, const STOptions& options) : m_file(file), m_options(options) {
        Bytes head(bf::kCompressedHeaderSize);
        std::copy(bf::kCompressedMagic, bf::kCompressedMagic + bf::kCompressedMagicSize, head.begin());
        StoreU32(&head[8], 2);
        StoreU32(&head[12], 3);
        m_file.Put(head);
        PutMediaBlock();
        if (wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_XPRESS, bf::kChunkMaxDecoded, 0, &m_pCompressor) != 0)
            throw std::runtime_error("wimlib");
        m_packed.resize(bf::kChunkMaxDecoded * 2 + 1024);
    }
    ~CCompressingSink() override { wimlib_free_compressor(m_pCompressor); }
    CCompressingSink(const CCompressingSink&) = delete;
    CCompressingSink& operator=(const CCompressingSink&) = delete;

    // The last chunk, the padding to a media block and the closing one.
    void Finish() {
        if (!m_pending.empty()) Chunk(m_pending.data(), m_pending.size());
        m_pending.clear();
        const uint64_t pad = (bf::kMediaBlockSize - m_file.GetWritten() % bf::kMediaBlockSize) % bf::kMediaBlockSize;
        m_file.Put(Bytes(static_cast<size_t>(pad)));
        PutMediaBlock();
    }

private:
    void DoPut(const uint8_t* p, size_t n) override {
        while (n > 0) {
            const size_t take = std::min(n, m_options.nChunkBytes - m_pending.size());
            m_pending.insert(m_pending.end(), p, p + take);
            p += take;
            n -= take;
            if (m_pending.size() == m_options.nChunkBytes) {
                Chunk(m_pending.data(), m_pending.size());
                m_pending.clear();
            }
        }
    }
    // The stream is made of whole blocks, so every chunk is a whole number of units.
    void Chunk(const uint8_t* p, size_t n) {
        const size_t got = wimlib_compress(p, n, m_packed.data(), m_packed.size(), m_pCompressor);
        if (got == 0 || got > UINT16_MAX) {
            if (n <= bf::kChunkUnitSize) throw std::runtime_error("chunk does not compress");
            const size_t half = n / 2 / bf::kChunkUnitSize * bf::kChunkUnitSize;
            Chunk(p, half);
            Chunk(p + half, n - half);
            return;
        }
        const int index = m_nChunks++;
        Bytes h(bf::kChunkHeaderSize);
        h[bf::kChunkKind] = bf::kChunkPlain;
        h[bf::kChunkUnits] = static_cast<uint8_t>(n / bf::kChunkUnitSize);
        StoreU16(&h[bf::kChunkCompressedLength], static_cast<uint16_t>(index == m_options.nBadLengthChunk ? got + 37 : got));
        StoreU32(&h[4], static_cast<uint32_t>(index + 1));
        StoreU32(&h[8], 0x2c);
        m_file.Put(h);
        m_file.Put(m_packed.data(), got);
    }
    void PutMediaBlock() {
        Bytes media(bf::kMediaBlockSize);
        StoreU32(&media[0], bf::kSfmb);
        m_file.Put(media);
    }

    CSink& m_file;
    const STOptions& m_options;
    wimlib_compressor* m_pCompressor = nullptr;
    Bytes m_pending;
    Bytes m_packed;
    int m_nChunks = 0;
};

// A stream of a descriptor block: its id, its length, and what writes its data.
struct STStream {
    uint32_t nId = 0;
    uint64_t nLength = 0;
    std::function<void(CSink&)> write;
    uint16_t nEncryption = 0;
};

STStream BytesStream(uint32_t id, Bytes data) {
    const uint64_t n = data.size();
    return {id, n, [data = std::move(data)](CSink& out) { out.Put(data); }};
}

uint64_t Padding(uint64_t n, uint64_t to) { return (to - n % to) % to; }

void PutStream(CSink& out, const STStream& s) {
    Bytes h(bf::kStreamHeaderSize);
    StoreU32(&h[bf::kStreamId], s.nId);
    StoreU64(&h[bf::kStreamLength], s.nLength);
    StoreU16(&h[bf::kStreamEncryption], s.nEncryption);
    out.Put(h);
    s.write(out);
    out.Put(Bytes(static_cast<size_t>(Padding(out.GetWritten(), bf::kStreamAlign))));
}

// A descriptor block: its fixed part, its streams, and a pad stream up to the block boundary.
void PutBlock(CSink& out, uint32_t type, Bytes fixed, const std::vector<STStream>& streams) {
    StoreU32(&fixed[bf::kBlockType], type);
    StoreU16(&fixed[bf::kBlockFirstStream], static_cast<uint16_t>(fixed.size()));
    const uint64_t start = out.GetWritten();
    out.Put(fixed);
    for (const STStream& s : streams) PutStream(out, s);
    const uint64_t used = out.GetWritten() - start + bf::kStreamHeaderSize;
    PutStream(out, BytesStream(bf::kStreamSpad, Bytes(static_cast<size_t>(Padding(used, kBlock)))));
}

void PutMediaBlock(CSink& out) {
    Bytes b(512);
    StoreU32(&b[bf::kBlockType], bf::kSfmb);
    StoreU16(&b[bf::kBlockFirstStream], 512);
    out.Put(b);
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

// Calls visit(page number, bytes) for every page of the file's image, from memory or read from
// its path a page at a time.
void ForEachImagePage(const STFile& f, const std::function<void(uint32_t, const uint8_t*)>& visit) {
    if (f.strImagePath.empty()) {
        for (uint32_t p = 0; p < f.image.size() / kPage; ++p) visit(p, f.image.data() + size_t(p) * kPage);
        return;
    }
    std::ifstream in(f.strImagePath, std::ios::binary);
    Bytes page(kPage);
    for (uint32_t p = 0; in.read(reinterpret_cast<char*>(page.data()), kPage); ++p) visit(p, page.data());
}

// The pages of the set a stripe holds: extents dealt to the stripes in turn. Calls take(file,
// page number, bytes) for each.
void ForEachHeldPage(const STSet& set, int stripe, int stripes,
                     const std::function<void(const STFile&, uint32_t, const uint8_t*)>& take) {
    if (set.kind == kLog) return;
    for (const STFile& f : set.files) {
        if (f.bPagesLeftOut) continue;
        const auto listed = set.pages.find(f.nFileId);
        ForEachImagePage(f, [&](uint32_t p, const uint8_t* page) {
            const bool held = set.kind == kFull ? !IsZeroPage(page) : listed != set.pages.end() && listed->second.count(p);
            if (held && int(p / 8) % stripes == stripe) take(f, p, page);
        });
    }
}

// The MQDA stream of a stripe, its length counted in a first pass over the pages.
STStream DataStream(const STSet& set, int stripe, const STOptions& options) {
    uint64_t pages = 0;
    ForEachHeldPage(set, stripe, options.nStripes, [&](const STFile&, uint32_t, const uint8_t*) { ++pages; });
    if (set.kind == kLog) return {};
    STStream s;
    s.nId = bf::kStreamMqda;
    s.nLength = bf::kMqdaLeadBytes + pages * kPage;
    s.nEncryption = set.bEncryptedStream ? 1 : 0;
    s.write = [&set, stripe, &options](CSink& out) {
        out.Put(Bytes(bf::kMqdaLeadBytes));
        std::mt19937 random(7);
        Bytes scrambled(kPage);
        ForEachHeldPage(set, stripe, options.nStripes, [&](const STFile& f, uint32_t p, const uint8_t* page) {
            if (f.nFileId != 1 || p != options.nRandomPage) return out.Put(page, kPage);
            for (uint32_t i = 0; i < kPage; ++i) scrambled[i] = uint8_t(random());
            out.Put(scrambled);
        });
    };
    return s;
}

void PutSet(CSink& out, const STSet& set, uint16_t number, int stripe, const STOptions& options) {
    Bytes sset(bf::kSsetBlockSize);
    StoreU32(&sset[bf::kSsetAttributes], set.kind == kLog ? bf::kSsetIncrementalBit
                                         : set.kind == kDifferential ? bf::kSsetDifferentialBit : bf::kSsetNormalBit);
    StoreU16(&sset[bf::kSsetNumber], number);
    PutDate(&sset[bf::kSsetWriteDate], set.nMinute);
    PutText(sset, bf::kSsetName, set.strDatabase + u"-Backup");
    PutBlock(out, bf::kSset, sset, {});
    PutBlock(out, bf::kVolb, Bytes(bf::kBlockHeaderSize), {});
    PutBlock(out, bf::kMsci, Bytes(bf::kBlockHeaderSize + 4), {BytesStream(bf::kStreamMqci, Configuration(set, false))});
    const STStream data = DataStream(set, stripe, options);
    if (data.nLength) PutBlock(out, bf::kMsda, Bytes(bf::kBlockHeaderSize + 8), {data});
    PutBlock(out, bf::kMstl, Bytes(bf::kBlockHeaderSize + 8), {BytesStream(bf::kStreamMqtl, Bytes(512, 0x5a))});
    PutBlock(out, bf::kMsls, Bytes(bf::kBlockHeaderSize + 4), {BytesStream(bf::kStreamMqci, Configuration(set, true))});
    PutMediaBlock(out);
    Bytes eset(bf::kEsetBlockSize);
    StoreU16(&eset[bf::kEsetNumber], number);
    PutBlock(out, bf::kEset, eset, {});
    PutMediaBlock(out);
}

void PutTapeBlock(CSink& out, int stripe) {
    Bytes tape(bf::kTapeBlockSize);
    StoreU32(&tape[bf::kTapeFamilyId], 0x5eed0000u + uint32_t(stripe));
    StoreU16(&tape[bf::kTapeSequence], 1);
    StoreU16(&tape[bf::kTapeSoftFilemarkSize], 1);
    StoreU16(&tape[bf::kTapeLogicalBlockSize], kBlock);
    tape[bf::kTapeMajorVersion] = 1;
    PutBlock(out, bf::kTape, tape, {});
    PutMediaBlock(out);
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
    for (const testdb::STTestFile* f : db.GetFiles()) {
        STFile& file = set.files.emplace_back(f->nId, db.FileImage(f->nId));
        file.strLogicalName = ferrox::Utf8ToUtf16(testdb::LogicalName(db, *f));
        file.strPhysicalName = ferrox::Utf8ToUtf16(testdb::PhysicalName(db, *f));
    }
    return set;
}

std::vector<std::string> Write(const std::string& path, const std::vector<STSet>& sets, const STOptions& options) {
    std::vector<std::string> files;
    for (int stripe = 0; stripe < options.nStripes; ++stripe) {
        const std::string name = options.nStripes > 1 ? path + "." + std::to_string(stripe + 1) : path;
        CFileSink file(name);
        // A compressed file holds the stream from its first set on; a tape-format one starts
        // with its TAPE block.
        std::unique_ptr<CCompressingSink> compressed;
        if (options.bCompressed) compressed = std::make_unique<CCompressingSink>(file, options);
        else PutTapeBlock(file, stripe);
        CSink& out = compressed ? static_cast<CSink&>(*compressed) : file;
        for (size_t i = 0; i < sets.size(); ++i) PutSet(out, sets[i], static_cast<uint16_t>(i + 1), stripe, options);
        if (compressed) compressed->Finish();
        files.push_back(name);
    }
    return files;
}

}  // namespace testbackup
