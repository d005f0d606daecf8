#pragma once
// Process-wide engine state: the stop flag every loop tests, and the format version flag.
// Written by one thread and read by another without a lock, hence atomic words.
#include <atomic>

#include "workarea/WorkFileFailure.h"

namespace ferrox {

extern std::atomic<bool> g_bStopParsing;
extern std::atomic<bool> g_bFileVersion2005;
// Set together with g_bFileVersion2005: a 2008-or-later file keeps the 2005 record and page
// formats and extends its catalog.
extern std::atomic<bool> g_bFileVersion2008;
// Deleted rows are looked for only when asked: a plain recovery reads nothing more.
extern std::atomic<bool> g_bRecoverDeletedRows;
// A long value that lost a piece is written as the part before that piece instead of NULL.
extern std::atomic<bool> g_bKeepPartialValues;

// A work file that could not be written ends the run as a stop does: every row decoded after
// it would be lost too, and the run is reported as failed either way.
inline bool IsStopRequested() {
    return g_bStopParsing.load(std::memory_order_relaxed) || CWorkFileFailure::HasFailed();
}
// True for SQL Server 2005 and every later format.
inline bool IsFormat2005() { return g_bFileVersion2005.load(std::memory_order_relaxed); }
// True for SQL Server 2008 and later.
inline bool IsFormat2008() { return g_bFileVersion2008.load(std::memory_order_relaxed); }
inline bool IsRecoveringDeletedRows() { return g_bRecoverDeletedRows.load(std::memory_order_relaxed); }
inline bool IsKeepingPartialValues() { return g_bKeepPartialValues.load(std::memory_order_relaxed); }

}  // namespace ferrox
