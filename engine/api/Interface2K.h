#pragma once
// The engine's entry point: rebuild the catalog of a database file, then decode every user
// table into its record store file.
#include <cstdint>

#include "catalog/SqlDataContainer.h"
#include "platform/FerroxExport.h"

class FERROXU_API CInterface2K {
public:
    CInterface2K() = default;
    virtual ~CInterface2K() = default;

    // True when the catalog and the data phase both ran to their end. False too when a work
    // file could not be written: the container's m_strWorkFolderError then says why.
    bool ParseFile(CSqlDataContainer* container);
    // After a recovery: looks for the deleted rows of every user table not looked at yet (a
    // recovery that was not asked to). False after a stop or when the file cannot be read.
    bool FindDeletedRows(CSqlDataContainer* container);
    // Always true; reaches a ParseFile running on any thread.
    bool SetStopParsing();
    // Starts a run from the caller's side: clears the stop flag, the progress counters and the
    // last work file failure. A caller that starts ParseFile or FindDeletedRows on another
    // thread calls it first, so a stop asked for before that thread reaches the engine is kept
    // for the run (ParseFile alone clears the flag on entry, forgetting it).
    static void PrepareRun();
    // true: SQL Server 2005 catalog; false: SQL Server 2000.
    static void SetFileVersion(bool is2005);
    // The third choice: SQL Server 2008 and later (dbi_version 655 and above).
    static void SetFileVersion2008();
    // Whether later recoveries also look for the deleted rows the file still holds (off by
    // default); each table's GetDeletedRows() then says what was found.
    static void SetRecoverDeletedRows(bool recover);
    // Whether a long value that lost a piece of its tree comes back as the bytes before that
    // piece (on) or as NULL (off, the default); either way the table names it as damaged.
    static void SetKeepPartialValues(bool keep);
};

// Sends the range 0..n as a progress bar message would carry it (n modulo 65536).
void SendProgressRange(CSqlDataContainer* container, uint32_t n);
void SendProgressPos(CSqlDataContainer* container, int32_t pos);
