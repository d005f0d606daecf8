#pragma once
// Creates output files and appends bytes to them. Every call opens and closes the file, so
// calls are independent of each other; CFileAppender keeps one file open for bulk output.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileAppender.h"

class CFileInputOutput {
public:
    enum : uint8_t { kFlagRaw = 1, kFlagTruncate = 2 };

    CFileInputOutput() = default;
    virtual ~CFileInputOutput() = default;

    // Creates the file, or empties an existing one. The mode is a new file's, less the umask
    // (an existing file keeps its own): 0755 for a script the user runs.
    static bool Create(const std::u16string& path, unsigned mode = 0644);
    // Appends the bytes. Without kFlagRaw a 2-byte little-endian length goes first (its low
    // 16 bits); with kFlagTruncate the file is emptied first. The file must exist otherwise.
    static bool Write(const std::u16string& path, const void* data, uint64_t count, uint8_t flags);
    // The UTF-16LE code units of the text, appended raw.
    static bool WriteText(const std::u16string& path, std::u16string_view text);
};
