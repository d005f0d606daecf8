#pragma once
// The engine reaches the operating system's files only through this interface: one POSIX
// implementation, and fakes in the tests that can fail an open or cut a read short.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FerroxExport.h"

namespace ferrox {

// A file opened read-only for positioned reads. The database file is never opened for writing.
class FERROXU_API CRandomAccessFile {
public:
    virtual ~CRandomAccessFile() = default;
    // Reads up to n bytes at a 64-bit offset; returns the bytes delivered (short at the end).
    virtual size_t ReadAt(uint64_t offset, void* buffer, size_t n) const = 0;
    virtual uint64_t GetSize() const = 0;
};

class FERROXU_API CFileSystem {
public:
    virtual ~CFileSystem() = default;
    // nullptr when the file cannot be opened; *why (when given) then says why.
    virtual std::unique_ptr<CRandomAccessFile> OpenReadOnly(const std::string& path,
                                                            std::string* why) = 0;

    static CFileSystem& Get();
    // Tests install a fake; nullptr restores the POSIX implementation.
    static void SetForTesting(CFileSystem* fs);
};

}  // namespace ferrox
