// A large writer-made database recovered from its .mdf, from a tape-format backup of it and from
// a compressed backup of it, side by side in one run; then the compressed backup's chunks
// decoded on one thread and on every core. Prints figures; passes or fails nothing.
//   backup_bench wrap MDF BAK [compressed]   writes a full backup of the file (64 KiB chunks, as
//                                            servers write them)
//   backup_bench run MDF TAPE.bak COMPRESSED.bak
// Each file's pages are dropped from the page cache before it is read. A backup's recovery is
// timed from the opening of the backup (its sets read, its pages placed) to the end of the
// catalog and data pages. While each recovery runs, the work folder is looked at every 50 ms.
// Each is recovered from the disk, then three times from the cache (the fastest counts). The
// last line reads
// "tape_ratio=T compressed_ratio=C warm_tape_ratio=WT warm_compressed_ratio=WC decode_mb_s_1=D1
// decode_mb_s_all=DN cores=N peak_mb=M".
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchMeasures.h"
#include "TestBackup.h"
#include "api/Interface2K.h"
#include "backup/BackupFormat.h"
#include "backup/BackupMedium.h"
#include "backup/BackupPageSource.h"
#include "backup/BackupReader.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

using namespace benchmeasures;
namespace bk = ferrox::backup;

namespace {

int Wrap(const std::string& mdf, const std::string& bak, bool compressed) {
    const auto start = Clock::now();
    testbackup::STSet set;
    set.strDatabase = u"pipeline";
    set.files.emplace_back(1);
    set.files.back().strImagePath = mdf;
    testbackup::Write(bak, {set}, {.bCompressed = compressed, .nChunkBytes = bk::kChunkMaxDecoded});
    std::printf("wrote %s (%s): %.1f MB in %.1f s\n", bak.c_str(), compressed ? "compressed" : "tape format",
                double(fs::file_size(bak)) / (1024.0 * 1024.0), Seconds(start));
    return 0;
}

// The most the work folder held while a recovery ran: files and bytes.
class CWorkFolderWatch {
public:
    CWorkFolderWatch() {
        CFileManager::PrepareWorkFolder(&m_strFolder, nullptr);
        m_thread = std::thread([this] {
            while (!m_bDone) {
                Look();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~CWorkFolderWatch() { Stop(); }
    CWorkFolderWatch(const CWorkFolderWatch&) = delete;
    CWorkFolderWatch& operator=(const CWorkFolderWatch&) = delete;

    void Stop() {
        m_bDone = true;
        if (m_thread.joinable()) m_thread.join();
    }
    uint64_t GetMostFiles() const { return m_nFiles; }
    double GetMostMb() const { return double(m_nBytes) / (1024.0 * 1024.0); }

private:
    void Look() {
        uint64_t files = 0, bytes = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(m_strFolder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            ++files;
            bytes += it->file_size(ec);
        }
        m_nFiles = std::max(m_nFiles, files);
        m_nBytes = std::max(m_nBytes, bytes);
    }

    std::string m_strFolder;
    std::atomic<bool> m_bDone{false};
    uint64_t m_nFiles = 0, m_nBytes = 0;
    std::thread m_thread;
};

struct STRecovery {
    double dSeconds = 0;
    double dPlaceSeconds = 0;   // of it: the backup's sets read and its pages placed
    double dPeakMb = 0;
    double dReadMb = 0;
    uint64_t nRows = 0;
    bool bParsed = false;
};

// One recovery as `tarnwick recover` runs it on the file: a backup's pages bound to its name.
STRecovery Recover(const char* label, const std::string& path, bool backup, double fileMb, bool cold) {
    if (cold) DropFromCache(path);
    ResetPeak();
    STRecovery r;
    const uint64_t readBefore = BytesRead();
    CWorkFolderWatch watch;
    const auto start = Clock::now();
    {
        CSqlDataContainer container;
        container.m_strFilePath = ferrox::Utf8ToUtf16(path);
        if (backup) {
            auto reader = std::make_shared<bk::CBackupReader>();
            std::string why;
            if (!reader->OpenPaths({path}, &why) ||
                !reader->Select(static_cast<size_t>(reader->GetDefaultSet()), std::thread::hardware_concurrency(), &why)) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
                return r;
            }
            container.SetPageSource(std::make_shared<bk::CBackupPageSource>(reader, container.m_strFilePath));
            r.dPlaceSeconds = Seconds(start);
        }
        CInterface2K::SetFileVersion(false);
        r.bParsed = CInterface2K().ParseFile(&container);
        r.dSeconds = Seconds(start);
        for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
            if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U ") r.nRows += t->GetRecords();
        r.dPeakMb = PeakMb();
        r.dReadMb = double(BytesRead() - readBefore) / (1024.0 * 1024.0);
        watch.Stop();
        std::printf("%-15s %8.2f s %8.1f MB/s of database  peak %6.1f MB  %llu rows  %.0f MB read  work folder at "
                    "most %llu files, %.1f MB%s\n",
                    (std::string(label) + (cold ? " cold" : " warm")).c_str(), r.dSeconds,
                    fileMb / r.dSeconds, r.dPeakMb, static_cast<unsigned long long>(r.nRows), r.dReadMb,
                    static_cast<unsigned long long>(watch.GetMostFiles()), watch.GetMostMb(), r.bParsed ? "" : " (failed)");
        if (backup) std::printf("%-15s %8.2f s of it: the backup's sets read and its pages placed\n", "", r.dPlaceSeconds);
    }
    return r;
}

// CPU time this process has used so far, user and system, in seconds.
double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct STDecodeRate {
    double dWallMbPerSecond = 0;
    double dMbPerCpuSecond = 0;   // what one core decodes, however busy the machine is
};

// Every chunk of the compressed backup decoded on the given threads: MB of output per second of
// the clock and per second of CPU time.
STDecodeRate DecodeAll(const std::string& bak, unsigned threads) {
    std::string why;
    const auto medium = bk::CBackupMedium::Open(ferrox::CFileSystem::Get().OpenReadOnly(bak, &why), &why);
    if (!medium) {
        std::fprintf(stderr, "%s: %s\n", bak.c_str(), why.c_str());
        return {};
    }
    // Read once so that the figure is the decoder's, not the disk's.
    medium->ReadRange(0, medium->GetStreamSize(), std::thread::hardware_concurrency(),
                      [](uint64_t, const uint8_t*, size_t) { return true; });
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    const uint64_t bytes = medium->ReadRange(0, medium->GetStreamSize(), threads,
                                             [](uint64_t, const uint8_t*, size_t) { return true; });
    const double mb = double(bytes) / (1024.0 * 1024.0);
    return {mb / Seconds(start), mb / std::max(1e-9, CpuSeconds() - cpu)};
}

int Run(const std::string& mdf, const std::string& tape, const std::string& compressed) {
    const double mb = double(fs::file_size(mdf)) / (1024.0 * 1024.0);
    std::printf("database %.1f MB; tape backup %.1f MB; compressed backup %.1f MB\n", mb,
                double(fs::file_size(tape)) / (1024.0 * 1024.0), double(fs::file_size(compressed)) / (1024.0 * 1024.0));
    uint64_t bytes = 0;
    DropFromCache(mdf);
    const double readSeconds = ReadSequentially(mdf, bytes);
    std::printf("%-15s %8.2f s %8.1f MB/s\n", "read mdf", readSeconds, mb / readSeconds);

    // Each file from the disk (its pages dropped from the cache, as far as the kernel lets a
    // process drop them), then kWarmRuns times from the cache, in turns: on a machine shared with
    // other work the disk's speed and the free cores vary from run to run, and the fastest of the
    // warm runs compares the readers alone.
    const STRecovery fromMdf = Recover("mdf", mdf, false, mb, true);
    const STRecovery fromTape = Recover("tape", tape, true, mb, true);
    const STRecovery fromCompressed = Recover("compressed", compressed, true, mb, true);
    constexpr int kWarmRuns = 3;
    STRecovery warmMdf, warmTape, warmCompressed;
    auto fastest = [](STRecovery& best, const STRecovery& r) {
        if (best.dSeconds == 0 || (r.bParsed && r.dSeconds < best.dSeconds)) best = r;
    };
    for (int run = 0; run < kWarmRuns; ++run) {
        fastest(warmMdf, Recover("mdf", mdf, false, mb, false));
        fastest(warmTape, Recover("tape", tape, true, mb, false));
        fastest(warmCompressed, Recover("compressed", compressed, true, mb, false));
    }
    std::printf("fastest warm: mdf %.2f s, tape %.2f s, compressed %.2f s\n", warmMdf.dSeconds, warmTape.dSeconds,
                warmCompressed.dSeconds);
    if (fromTape.nRows != fromMdf.nRows || fromCompressed.nRows != fromMdf.nRows)
        std::printf("rows differ: mdf %llu, tape %llu, compressed %llu\n",
                    static_cast<unsigned long long>(fromMdf.nRows), static_cast<unsigned long long>(fromTape.nRows),
                    static_cast<unsigned long long>(fromCompressed.nRows));

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    double one = 0, all = 0;
    for (unsigned threads = 1;; threads = std::min(cores, threads * 2)) {
        const STDecodeRate rate = DecodeAll(compressed, threads);
        std::printf("%-15s %8.1f MB/s of output on %2u threads, %.1f MB per CPU second\n", "decode",
                    rate.dWallMbPerSecond, threads, rate.dMbPerCpuSecond);
        if (threads == 1) one = rate.dWallMbPerSecond;
        if (threads == cores) {
            all = rate.dWallMbPerSecond;
            break;
        }
    }
    const double peak = std::max({fromMdf.dPeakMb, fromTape.dPeakMb, fromCompressed.dPeakMb, warmMdf.dPeakMb,
                                  warmTape.dPeakMb, warmCompressed.dPeakMb});
    std::printf("tape_ratio=%.2f compressed_ratio=%.2f warm_tape_ratio=%.2f warm_compressed_ratio=%.2f "
                "decode_mb_s_1=%.0f decode_mb_s_all=%.0f cores=%u peak_mb=%.0f\n",
                fromTape.dSeconds / fromMdf.dSeconds, fromCompressed.dSeconds / fromMdf.dSeconds,
                warmTape.dSeconds / warmMdf.dSeconds, warmCompressed.dSeconds / warmMdf.dSeconds, one, all, cores, peak);
    const bool same = fromTape.nRows == fromMdf.nRows && fromCompressed.nRows == fromMdf.nRows;
    return fromMdf.bParsed && fromTape.bParsed && fromCompressed.bParsed && warmMdf.bParsed && warmTape.bParsed &&
                   warmCompressed.bParsed && same
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "wrap") == 0)
        return Wrap(argv[2], argv[3], argc == 5 && std::strcmp(argv[4], "compressed") == 0);
    if (argc == 5 && std::strcmp(argv[1], "run") == 0) return Run(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: %s wrap MDF BAK [compressed] | run MDF TAPE.bak COMPRESSED.bak\n", argv[0]);
    return 2;
}
