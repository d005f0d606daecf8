#pragma once
// How far the writers of a save have got through the rows they write out: the bytes of the
// tables' record stores and long values whose rows are written, of the bytes there are to
// write. Each data-file writer adds what it has written as it goes, from whichever thread
// writes; a front end reads the two figures on a timer, or follows each addition.
#include <cstdint>
#include <functional>
#include <string>

class CSaveProgress {
public:
    // A new save, of total bytes to write.
    static void Begin(uint64_t total);
    // What the rows of one record store weigh: its bytes and those of its long-value file.
    static uint64_t BytesOf(const std::u16string& recordStorePath);
    // Rows written once more (a data file written again with other terminators) count again.
    static void AddToWrite(uint64_t bytes);
    static void AddWritten(uint64_t bytes);
    static uint64_t GetToWrite();
    static uint64_t GetWritten();
    // Called on the writer's thread after each addition, with the written and the total
    // bytes; set only while no save runs. An empty function removes it.
    static void SetObserver(std::function<void(uint64_t written, uint64_t total)> observer);
};
