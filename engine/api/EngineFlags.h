#pragma once
// Process-wide engine state: the stop flag every loop tests, and the format version flag.
// Written by one thread and read by another without a lock, hence atomic words.
#include <atomic>

namespace ferrox {

extern std::atomic<bool> g_bStopParsing;
extern std::atomic<bool> g_bFileVersion2005;

inline bool IsStopRequested() { return g_bStopParsing.load(std::memory_order_relaxed); }
inline bool IsFormat2005() { return g_bFileVersion2005.load(std::memory_order_relaxed); }

}  // namespace ferrox
