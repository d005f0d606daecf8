#pragma once
// Backups of synthetic databases, written as a server writes them: tape format (descriptor
// blocks and streams) or compressed (the same stream in XPRESS chunks made by wimlib), one
// or several sets, a differential, stripes, and damage.
//
//   testbackup::STSet full;                           // a full backup of the file images
//   full.files = {{1, ReadFileBytes(mdf)}};
//   testbackup::STSet diff = full; diff.kind = testbackup::kDifferential; diff.pages = {{1, {8, 9}}};
//   testbackup::Write("/tmp/x.bak", {full, diff}, {.bCompressed = true});
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testdb {
class CTestDatabase;
}

namespace testbackup {

// The backup types the configuration stream records.
enum EKind : uint32_t { kFull = 1, kLog = 2, kDifferential = 5 };

struct STFile {
    STFile(uint16_t id = 1, std::vector<uint8_t> bytes = {}) : nFileId(id), image(std::move(bytes)) {}
    uint16_t nFileId = 1;
    std::vector<uint8_t> image;   // the data file, page p at p * 8192
    // Or read from this file a page at a time (a database too big to hold).
    std::string strImagePath;
    // The names the configuration stream lists; empty: made from the database's name.
    std::u16string strLogicalName, strPhysicalName;
    // Listed, but none of its pages in the data stream (a set that lacks the file).
    bool bPagesLeftOut = false;
};

struct STSet {
    EKind kind = kFull;
    std::u16string strDatabase = u"testdb";
    std::u16string strServer = u"WRITER\\SQL";
    uint32_t nMinute = 0;                 // start time: minutes after 2024-01-01 10:00
    std::vector<STFile> files;
    // The pages a differential holds, per file; a full backup holds every page that is not zero.
    std::map<uint16_t, std::set<uint32_t>> pages;
    bool bEncryptedStream = false;        // the data stream says it is encrypted
};

struct STOptions {
    bool bCompressed = false;
    int nStripes = 1;
    // Damage: a page of random bytes in place of this page of file 1 (UINT32_MAX: none), and a
    // chunk whose stated length is wrong (compressed backups; -1: none).
    uint32_t nRandomPage = UINT32_MAX;
    int nBadLengthChunk = -1;
    // Stream bytes per compressed chunk (a multiple of 512, at most 64 KiB, as servers write).
    size_t nChunkBytes = 32768;
};

// Writes the backup as one file (path) or, striped, as path.1, path.2 ...; returns the files.
std::vector<std::string> Write(const std::string& path, const std::vector<STSet>& sets, const STOptions& options = {});

std::vector<uint8_t> ReadFileBytes(const std::string& path);

// A full backup of every data file of the database, listed under the names its file catalog
// gives them.
STSet FullBackupOf(testdb::CTestDatabase& db, uint32_t minute = 0);

}  // namespace testbackup
