#pragma once
// How far a save has got through the rows it writes out, in figures that the command line's
// progress line and the desktop program's bar both show. The writers add to them from any
// thread as each chunk of rows is written; a view takes a snapshot whenever it redraws.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportNames.h"

class CSqlTable;

struct STSaveProgress {
    // The rows' share of the work: their record store bytes, known before the first row is
    // written (the output's own size is known only once it is written).
    uint64_t nStoreBytes = 0;
    uint64_t nStoreBytesDone = 0;
    uint64_t nRowsDone = 0;
    uint64_t nBytesWritten = 0;  // of the output, as far as the writer knows them
    std::u16string strTable;     // the table being written, empty when several are
    double Share() const {
        if (nStoreBytes == 0) return 0;
        return nStoreBytesDone >= nStoreBytes ? 1.0 : double(nStoreBytesDone) / double(nStoreBytes);
    }
};

class CSaveMeter {
public:
    // A save begins that writes out rows of this many record store bytes (RecordStoreBytes):
    // every count starts from nothing.
    void Begin(uint64_t storeBytes);
    static uint64_t RecordStoreBytes(const CSqlTable& table);
    static uint64_t RecordStoreBytes(const std::vector<tarnwick::names::STExportTable>& plan);
    void SetTable(std::u16string_view name);
    // A chunk of rows written: its record store bytes, its rows and the output's bytes.
    void Add(uint64_t storeBytes, uint64_t rows, uint64_t bytesWritten) {
        m_nStoreBytesDone.fetch_add(storeBytes, std::memory_order_relaxed);
        m_nRowsDone.fetch_add(rows, std::memory_order_relaxed);
        m_nBytesWritten.fetch_add(bytesWritten, std::memory_order_relaxed);
        if (void (*observer)() = m_pObserver.load(std::memory_order_acquire)) observer();
    }
    // Called on the writer's thread after each chunk added (a front end holds the writers there
    // while it asks whether to stop); null for none. Set only while no save runs.
    void SetObserver(void (*observer)()) { m_pObserver.store(observer, std::memory_order_release); }
    void AddWritten(uint64_t bytes) { m_nBytesWritten.fetch_add(bytes, std::memory_order_relaxed); }
    STSaveProgress Get() const;

private:
    std::atomic<uint64_t> m_nStoreBytes{0};
    std::atomic<uint64_t> m_nStoreBytesDone{0};
    std::atomic<uint64_t> m_nRowsDone{0};
    std::atomic<uint64_t> m_nBytesWritten{0};
    std::atomic<void (*)()> m_pObserver{nullptr};
    mutable std::mutex m_mutex;
    std::u16string m_strTable;
};

// The process's one save at a time.
extern CSaveMeter g_saveMeter;
