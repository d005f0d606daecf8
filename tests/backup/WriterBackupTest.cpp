// Backups the writer makes of its databases (2000, 2005 and 2008 layouts), tape format and
// compressed: what each set holds, a differential laid over its full backup, stripes, and
// damage named instead of read as data.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "TestBackup.h"
#include "TestCatalog2005.h"
#include "TestCatalog2008.h"
#include "TestDatabase.h"
#include "backup/BackupFormat.h"
#include "backup/BackupPageSource.h"
#include "backup/BackupReader.h"
#include "pages/ByteOrder.h"
#include "pages/HeaderCensus.h"
#include "pages/PageReader.h"
#include "pages/PageFormat.h"

using namespace testdb;
using namespace ferrox::backup;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPage = ferrox::page::kPageSize;

class CScratch {
public:
    CScratch() : m_dir(fs::temp_directory_path() / ("tarnwick-backup-" + std::to_string(::getpid()))) {
        fs::create_directories(m_dir);
    }
    ~CScratch() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

private:
    fs::path m_dir;
};

enum ELayout { k2000Layout, k2005Layout, k2008Layout };

std::vector<uint8_t> WriteDatabase(ELayout layout, const CScratch& scratch, int rows = 300) {
    CTestDatabase db(layout == k2000Layout ? k2000 : k2005);
    if (layout == k2005Layout) db.SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    if (layout == k2008Layout) {
        db.SetDbiVersion(661);
        db.SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
    }
    CTestTable& t = db.AddTable("Orders");
    t.Column("ID", kInt).Column("Note", VarChar(40));
    t.Generate(rows, [](uint64_t i) { return CTestRow{static_cast<int>(i), "note " + std::to_string(i)}; });
    db.AddTable("Other").Column("X", kInt).Row({1});
    const std::string mdf = scratch.Path("db.mdf");
    EXPECT_TRUE(db.Write(mdf));
    return testbackup::ReadFileBytes(mdf);
}

bool IsZero(const uint8_t* p) {
    for (uint32_t i = 0; i < kPage; ++i)
        if (p[i]) return false;
    return true;
}

std::shared_ptr<CBackupReader> OpenSelected(const std::vector<std::string>& files, int set = -1) {
    auto reader = std::make_shared<CBackupReader>();
    std::string why;
    EXPECT_TRUE(reader->OpenPaths(files, &why)) << why;
    if (set < 0) set = reader->GetDefaultSet();
    EXPECT_TRUE(reader->Select(static_cast<size_t>(set), 3, &why)) << why;
    return reader;
}

// Every page the image holds is served byte for byte; returns how many pages were compared.
size_t ExpectPagesOf(const CBackupReader& reader, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> page(kPage);
    size_t compared = 0;
    for (uint32_t p = 0; p < image.size() / kPage; ++p) {
        const uint8_t* want = image.data() + size_t(p) * kPage;
        if (IsZero(want)) continue;
        EXPECT_TRUE(reader.ReadPage(1, p, page.data())) << "page " << p;
        EXPECT_TRUE(std::equal(page.begin(), page.end(), want)) << "page " << p;
        ++compared;
    }
    return compared;
}

// The first data page of the image: a page a differential would hold after a change.
uint32_t FirstDataPage(const std::vector<uint8_t>& image) {
    for (uint32_t p = 0; p < image.size() / kPage; ++p)
        if (ferrox::LoadU16(image.data() + size_t(p) * kPage) == ferrox::page::kDataPage) return p;
    return 0;
}

testbackup::STSet FullOf(const std::vector<uint8_t>& image, uint32_t minute = 0) {
    testbackup::STSet s;
    s.files = {{1, image}};
    s.nMinute = minute;
    return s;
}

TEST(WriterBackup, EveryLayoutAndContainerGivesTheDatabaseBack) {
    CScratch scratch;
    for (ELayout layout : {k2000Layout, k2005Layout, k2008Layout})
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::to_string(layout) + (compressed ? " compressed" : " tape"));
            const auto image = WriteDatabase(layout, scratch);
            const auto files = testbackup::Write(scratch.Path("a.bak"), {FullOf(image)}, {.bCompressed = compressed});
            const auto reader = OpenSelected(files);
            EXPECT_EQ(reader->GetMediumKind(), compressed ? EMediumKind::Compressed : EMediumKind::Tape);
            ASSERT_EQ(reader->GetSets().size(), 1u);
            const STBackupSet& set = reader->GetSets()[0];
            EXPECT_EQ(set.kind, EBackupKind::Full);
            EXPECT_EQ(set.strDatabase, u"testdb");
            EXPECT_EQ(set.strServer, u"WRITER\\SQL");
            EXPECT_EQ(set.strStart, "2024-01-01 10:00:00");
            EXPECT_EQ(set.strFinish, "2024-01-01 10:01:00");
            ASSERT_EQ(set.files.size(), 2u);
            EXPECT_EQ(set.files[0].strPhysicalName, u"D:\\Data\\testdb.mdf");
            EXPECT_GT(ExpectPagesOf(*reader, image), 10u);
            EXPECT_TRUE(reader->GetLacks().empty());
            // The page source serves the primary file's image, short where the backup lacks pages.
            CBackupPageSource source(reader, u"a.bak");
            EXPECT_EQ(source.GetKind(), "backup");
            EXPECT_EQ(source.GetSize(1), reader->GetPageCount(1) * uint64_t(kPage));
            ASSERT_EQ(source.GetFiles().size(), 1u);
            EXPECT_EQ(source.GetFiles()[0].strLogicalName, u"testdb");
        }
}

// Sets appended one after another: the last full one is the default; a differential is laid
// over the full backup before it, and its pages win even over a later copy in the full one.
TEST(WriterBackup, SetsAndADifferentialLaidOverItsFullBackup) {
    CScratch scratch;
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "tape");
        const auto older = WriteDatabase(k2005Layout, scratch, 100);
        const auto image = WriteDatabase(k2005Layout, scratch, 300);
        auto changed = image;
        const uint32_t page = FirstDataPage(image);
        changed[size_t(page) * kPage + 200] ^= 0xff;
        testbackup::STSet diff = FullOf(changed, 30);
        diff.kind = testbackup::kDifferential;
        diff.pages = {{1, {page}}};
        testbackup::STSet log = FullOf(changed, 40);
        log.kind = testbackup::kLog;
        const auto files = testbackup::Write(scratch.Path("sets.bak"), {FullOf(older, 0), FullOf(image, 20), diff, log},
                                             {.bCompressed = compressed});
        CBackupReader reader;
        std::string why;
        ASSERT_TRUE(reader.OpenPaths(files, &why)) << why;
        ASSERT_EQ(reader.GetSets().size(), 4u);
        EXPECT_EQ(reader.GetSets()[2].kind, EBackupKind::Differential);
        EXPECT_EQ(reader.GetSets()[3].kind, EBackupKind::Log);
        EXPECT_EQ(reader.GetDefaultSet(), 1);
        EXPECT_EQ(reader.GetBaseOf(2), 1);
        ASSERT_TRUE(reader.Select(0, 2, &why));
        ExpectPagesOf(reader, older);
        ASSERT_TRUE(reader.Select(2, 2, &why)) << why;
        EXPECT_EQ(reader.GetSelectedBase(), 1);
        ExpectPagesOf(reader, changed);
        EXPECT_FALSE(reader.Select(3, 2, &why));
        EXPECT_EQ(reader.GetRefusal(), EBackupRefusal::LogBackup);
        EXPECT_NE(why.find("log backup"), std::string::npos);
    }
}

TEST(WriterBackup, DifferentialInASecondFileAndStripesReadTogether) {
    CScratch scratch;
    const auto image = WriteDatabase(k2008Layout, scratch);
    const auto stripes = testbackup::Write(scratch.Path("striped.bak"), {FullOf(image)}, {.nStripes = 2});
    ASSERT_EQ(stripes.size(), 2u);
    const auto reader = OpenSelected(stripes);
    ASSERT_EQ(reader->GetSets().size(), 1u);
    EXPECT_EQ(reader->GetSets()[0].media.size(), 2u);
    ExpectPagesOf(*reader, image);
    EXPECT_TRUE(reader->GetLacks().empty());
    // One stripe alone lacks the extents the other holds, and says so.
    const auto half = OpenSelected({stripes[0]});
    EXPECT_FALSE(half->GetLacks().empty());

    auto changed = image;
    const uint32_t page = FirstDataPage(image);
    changed[size_t(page) * kPage + 300] ^= 0x55;
    testbackup::STSet diff = FullOf(changed, 5);
    diff.kind = testbackup::kDifferential;
    diff.pages = {{1, {page}}};
    const auto full = testbackup::Write(scratch.Path("full.bak"), {FullOf(image)});
    const auto second = testbackup::Write(scratch.Path("diff.bak"), {diff}, {.bCompressed = true});
    const auto both = OpenSelected({full[0], second[0]}, 1);
    EXPECT_EQ(both->GetSelectedBase(), 0);
    ExpectPagesOf(*both, changed);
    // Without its full backup a differential gives what it holds and names what it lacks.
    const auto alone = OpenSelected(second);
    EXPECT_FALSE(alone->GetLacks().empty());
}

struct STDamageCase {
    const char* szCase;
    bool bCompressed;
    uint64_t nCutPercent;       // 0: not cut
    int nBadLengthChunk;
    bool bRandomPage;
};

// Damaged backups are read as far as they go: no crash, and every lost page named.
TEST(WriterBackup, DamageIsNamedNotReadAsData) {
    CScratch scratch;
    const auto image = WriteDatabase(k2000Layout, scratch, 2000);
    // A data page inside an extent whose page before it is held too.
    uint32_t victim = FirstDataPage(image);
    while (victim % 8 == 0 || victim % 8 == 7 || IsZero(image.data() + size_t(victim - 1) * kPage)) ++victim;
    const STDamageCase cases[] = {
        {"tape cut", false, 60, -1, false},
        {"compressed cut", true, 60, -1, false},
        {"bad chunk length", true, 0, 3, false},
        {"page of random bytes", false, 0, -1, true},
        {"page of random bytes, compressed", true, 0, -1, true},
    };
    for (const STDamageCase& c : cases) {
        SCOPED_TRACE(c.szCase);
        testbackup::STOptions options{.bCompressed = c.bCompressed, .nBadLengthChunk = c.nBadLengthChunk};
        if (c.bRandomPage) options.nRandomPage = victim;
        const auto files = testbackup::Write(scratch.Path("damaged.bak"), {FullOf(image)}, options);
        if (c.nCutPercent) fs::resize_file(files[0], fs::file_size(files[0]) * c.nCutPercent / 100);
        CBackupReader reader;
        std::string why;
        ASSERT_TRUE(reader.OpenPaths(files, &why)) << why;
        ASSERT_EQ(reader.GetSets().size(), 1u);
        ASSERT_TRUE(reader.Select(0, 2, &why)) << why;
        if (c.nCutPercent) {
            EXPECT_FALSE(reader.GetLacks().empty());
            EXPECT_LT(reader.GetPlacedPages(), image.size() / kPage);
        }
        if (c.nBadLengthChunk >= 0) {
            // The chunk's true length is where the next chunk starts: nothing is lost.
            ExpectPagesOf(reader, image);
        }
        if (c.bRandomPage) {
            // A restore writes those bytes where the page was: the recovery meets a damaged page there.
            EXPECT_EQ(reader.GetGuessedPages(), 1u);
            std::vector<uint8_t> page(kPage);
            ASSERT_TRUE(reader.ReadPage(1, victim, page.data()));
            EXPECT_FALSE(std::equal(page.begin(), page.end(), image.begin() + size_t(victim) * kPage));
        }
    }
}

// The census of page headers a backup's page source gives, taken as its pages were placed, is
// the one a pass over its pages takes, a page of random bytes included.
TEST(WriterBackup, TheCensusABackupGivesIsTheOneItsPagesGive) {
    CScratch scratch;
    const auto image = WriteDatabase(k2008Layout, scratch);
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "tape");
        const auto files = testbackup::Write(scratch.Path("census.bak"), {FullOf(image)},
                                             {.bCompressed = compressed, .nRandomPage = FirstDataPage(image) + 1});
        const auto source = std::make_shared<CBackupPageSource>(OpenSelected(files), u"census.bak");
        std::vector<ferrox::STPageHeaderFields> given;
        ASSERT_TRUE(source->GetHeaderFields(1, &given));
        const ferrox::CPageReader reader(source);
        ASSERT_EQ(given.size(), reader.GetPagesBegun(1));
        for (uint32_t p = 0; p < given.size(); ++p) {
            const ferrox::STPageHeaderFields read = ferrox::CHeaderCensus::ReadFields(nullptr, reader, {1, p});
            EXPECT_EQ(given[p].nHeaderWord, read.nHeaderWord) << p;
            EXPECT_EQ(given[p].nSlotCount, read.nSlotCount) << p;
            EXPECT_EQ(given[p].nObjectId, read.nObjectId) << p;
            EXPECT_EQ(given[p].nIndexId2005Hi, read.nIndexId2005Hi) << p;
        }
    }
}

TEST(WriterBackup, EncryptedBackupsAreRefused) {
    CScratch scratch;
    const auto image = WriteDatabase(k2005Layout, scratch);
    std::string why;
    {
        testbackup::STSet set = FullOf(image);
        set.bEncryptedStream = true;
        const auto files = testbackup::Write(scratch.Path("enc.bak"), {set});
        CBackupReader reader;
        ASSERT_TRUE(reader.OpenPaths(files, &why));
        EXPECT_FALSE(reader.Select(0, 1, &why));
        EXPECT_EQ(reader.GetRefusal(), EBackupRefusal::Encrypted);
    }
    {
        // Blocks of another kind than plain compressed data.
        const auto files = testbackup::Write(scratch.Path("enc2.bak"), {FullOf(image)}, {.bCompressed = true});
        std::fstream f(files[0], std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 + 4096);
        f.put(char(0x31));
        f.close();
        CBackupReader reader;
        EXPECT_FALSE(reader.OpenPaths(files, &why));
        EXPECT_EQ(reader.GetRefusal(), EBackupRefusal::Encrypted);
    }
    {
        // Transparent data encryption: page headers in the clear, bodies not.
        auto scrambled = image;
        for (size_t p = 0; p < scrambled.size() / kPage; ++p) {
            uint8_t* page = scrambled.data() + p * kPage;
            if (ferrox::LoadU16(page) != ferrox::page::kDataPage) continue;
            for (uint32_t i = ferrox::page::kHeaderSize; i < kPage; ++i) page[i] = uint8_t(i * 131 + p * 7 + 0x9d);
        }
        const auto files = testbackup::Write(scratch.Path("tde.bak"), {FullOf(scrambled)});
        CBackupReader reader;
        ASSERT_TRUE(reader.OpenPaths(files, &why));
        EXPECT_FALSE(reader.Select(0, 1, &why));
        EXPECT_EQ(reader.GetRefusal(), EBackupRefusal::TransparentEncryption);
        EXPECT_NE(why.find("transparent data encryption"), std::string::npos);
    }
}

}  // namespace

namespace {

void Overwrite(const std::string& path, uint64_t offset, size_t n, uint32_t seed) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    std::mt19937 rng(seed);
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    f.seekp(std::streamoff(offset));
    f.write(bytes.data(), std::streamsize(n));
}

}  // namespace

// A first block taken by damage (a stripe at the file's start) leaves a backup: its set's blocks
// after it, or the compressed chunks after the header, still tell one, and nothing is read from
// the damaged block. A data file is never taken for one.
TEST(WriterBackup, ABackupWhoseFirstBlockIsDamagedIsReadFromTheBlocksAfterIt) {
    CScratch scratch;
    const auto image = WriteDatabase(k2008Layout, scratch);
    EXPECT_FALSE(CBackupMedium::LooksLikeBackup(image.data(), kHeadProbeSize));
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "tape");
        const auto files = testbackup::Write(scratch.Path("head.bak"), {FullOf(image)}, {.bCompressed = compressed});
        Overwrite(files[0], 0, 128, 7);
        const auto bytes = testbackup::ReadFileBytes(files[0]);
        EXPECT_TRUE(CBackupMedium::LooksLikeBackup(bytes.data(), kHeadProbeSize));
        const auto reader = OpenSelected(files);
        ASSERT_EQ(reader->GetSets().size(), 1u);
        EXPECT_EQ(reader->GetSets()[0].strDatabase, u"testdb");
        EXPECT_GT(ExpectPagesOf(*reader, image), 10u);
        const auto damage = reader->GetStructureDamage();
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_NE(damage[0].find("its first block"), std::string::npos) << damage[0];
    }
}

// Stripes of 128 random bytes in every 128 KB of a tape-format backup: each page placed from it
// is told exactly the bytes of it the stripes took (pages lie at the backup's offsets, not at
// their own), so that its readers read around them; an intact backup tells none.
TEST(WriterBackup, StripesOfTheBackupFileAreToldToThePagesTheyHit) {
    CScratch scratch;
    const auto image = WriteDatabase(k2008Layout, scratch, 20000);
    const auto files = testbackup::Write(scratch.Path("striped.bak"), {FullOf(image)});
    EXPECT_TRUE(OpenSelected(files)->GetDamagedBytes(1).empty());
    const uint64_t size = fs::file_size(files[0]);
    for (uint64_t off = 3 * kPage + 4032; off + 128 <= size; off += 128 * 1024) Overwrite(files[0], off, 128, uint32_t(off));
    const auto reader = OpenSelected(files);
    const std::vector<ferrox::STStripe> told = reader->GetDamagedBytes(1);
    ASSERT_GT(told.size(), 3u);
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> byPage;
    for (const ferrox::STStripe& s : told) byPage[s.nResidue].emplace_back(s.nStart, s.nEnd);
    std::vector<uint8_t> page(kPage);
    size_t differing = 0;
    for (uint32_t p = 0; p < image.size() / kPage; ++p) {
        if (!reader->ReadPage(1, p, page.data())) continue;
        for (uint32_t b = 0; b < kPage; ++b) {
            if (page[b] == image[size_t(p) * kPage + b]) continue;
            ++differing;
            bool covered = false;
            for (const auto& [from, to] : byPage[p]) covered = covered || (b >= from && b < to);
            ASSERT_TRUE(covered) << "page " << p << " byte " << b;
        }
        // The edges are set from the hit bytes, at most a block out of the stripe.
        for (const auto& [from, to] : byPage[p]) EXPECT_LE(to - from, 128u + 2 * 64u) << from << " " << to;
    }
    EXPECT_GT(differing, 0u);
    const auto damage = reader->GetStructureDamage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_NE(damage[0].find("holds a stripe of damaged bytes"), std::string::npos) << damage[0];
}

// Damage that takes a set's start block or its data stream's header: the set is read from the
// blocks after it, its pages from their own headers, and the damage is named.
TEST(WriterBackup, ADamagedSetStartOrDataStreamHeaderIsReadPast) {
    CScratch scratch;
    const auto image = WriteDatabase(k2008Layout, scratch);
    struct STCase {
        const char* szTag;
        bool bBlock;   // a descriptor block at a 512-byte boundary, or a stream header anywhere
        const char* szNamed;
    };
    const STCase cases[] = {{"SSET", true, "the start block of backup set 1 is damaged"},
                            {"MQDA", false, "the data stream header at byte"}};
    for (const STCase& c : cases) {
        SCOPED_TRACE(c.szTag);
        const auto files = testbackup::Write(scratch.Path("structure.bak"), {FullOf(image)});
        const auto bytes = testbackup::ReadFileBytes(files[0]);
        uint64_t at = 0;
        for (uint64_t i = 0; i + 4 <= bytes.size() && !at; i += c.bBlock ? 512 : 4)
            if (std::equal(c.szTag, c.szTag + 4, bytes.begin() + std::ptrdiff_t(i))) at = i;
        ASSERT_NE(at, 0u);
        Overwrite(files[0], at, 22, 11);
        const auto reader = OpenSelected(files);
        EXPECT_EQ(reader->GetSets()[0].strDatabase, u"testdb");
        EXPECT_GT(ExpectPagesOf(*reader, image), 10u);
        const auto damage = reader->GetStructureDamage();
        ASSERT_FALSE(damage.empty());
        EXPECT_NE(damage[0].find(c.szNamed), std::string::npos) << damage[0];
    }
}
