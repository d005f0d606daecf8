#pragma once
// Where a database keeps the list of its files, declared once for the reader and the test
// writer: the file header record on page 0 of every data file, and the rows of the file
// catalog in the primary file. Checked on every file of the real-data folder (versions 539 to
// 852): each holds one data file (id 1, filegroup 1) and one log file (id 2).
#include <cstdint>

namespace ferrox::fileheader {

// Page 0 of every data file holds one record of variable columns only (a 4-byte fixed part):
// 23 columns in files of SQL Server 2000 (and upgraded ones), 45 or 47 in later files. The
// first five are the same in all of them.
constexpr uint32_t kBindingId = 0;   // 16 bytes: the database the file belongs to, alike in all its files
constexpr uint32_t kFileId = 2;      // 16 bits
constexpr uint32_t kFileGroupId = 3; // 16 bits
constexpr uint32_t kSize = 4;        // 32 bits: the file's size in pages
constexpr uint32_t kBindingIdSize = 16;

}  // namespace ferrox::fileheader

namespace ferrox::filecatalog {

// sysfiles1 (object 8, in every version): fixed columns only. In 2000 it lists every file of
// the database; later servers keep the primary file and the log files there.
constexpr uint32_t kSysFiles1Id = 8;
constexpr uint32_t kF1Status = 4;         // 32 bits
constexpr uint32_t kF1FileId = 8;         // 16 bits
constexpr uint32_t kF1Name = 10;          // nchar(128): the logical name, padded with blanks
constexpr uint32_t kF1FileName = 266;     // nchar(260): the physical name, padded with blanks
constexpr uint32_t kF1NameChars = 128;
constexpr uint32_t kF1FileNameChars = 260;
constexpr uint32_t kF1RecordEnd = kF1FileName + 2 * kF1FileNameChars;
constexpr uint32_t kF1StatusLog = 0x40;   // the file is a log file

// Every file of a 2005-or-later database: sysdbfiles (object 76) in 2005, sysprufiles (object
// 24) from 2008 on, both with the allocation-unit high word 1 of system tables. Their first
// three columns agree; the names are the two variable columns (logical, physical). A log file
// belongs to no filegroup (0).
constexpr uint32_t kSysDbFilesId = 76;
constexpr uint32_t kSysPruFilesId = 24;
constexpr uint16_t kFilesAllocUnitHi = 1;
constexpr uint32_t kPfFileId = 8;         // 32 bits
constexpr uint32_t kPfGroupId = 12;       // 32 bits: the filegroup's data space id
constexpr uint32_t kPfStatus = 16;        // 32 bits
constexpr uint32_t kPfLogicalName = 0;    // variable column index
constexpr uint32_t kPfPhysicalName = 1;

}  // namespace ferrox::filecatalog
