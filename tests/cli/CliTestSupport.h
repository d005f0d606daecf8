#pragma once
// Hand-made database files for the command line's tests: only the bytes the command reads.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "MiniJson.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace clitest {

namespace page = ferrox::page;

// A temporary folder removed with its contents at the end of the test.
class CTempFolder {
public:
    CTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~CTempFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& GetPath() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class CPageImage {
public:
    explicit CPageImage(uint32_t pages) : m_bytes(static_cast<size_t>(pages) * page::kPageSize, 0) {}

    uint8_t* Page(uint32_t n) { return m_bytes.data() + static_cast<size_t>(n) * page::kPageSize; }
    void SetHeader(uint32_t n, uint16_t headerWord, uint32_t objectId, uint16_t indexIdHigh = 0) {
        ferrox::StoreU16(Page(n) + page::kHeaderWord, headerWord);
        ferrox::StoreU32(Page(n) + page::kObjectId, objectId);
        ferrox::StoreU16(Page(n) + page::kIndexId2005Hi, indexIdHigh);
        ferrox::StoreU32(Page(n) + page::kThisPage, n);
    }
    // The boot page with its first record at the start of the data area.
    void SetBootPage(uint16_t dbiVersion, uint16_t createVersion = 0) {
        uint8_t* p = Page(page::kBootPageNumber);
        SetHeader(page::kBootPageNumber, page::kBootPage, 99);
        const uint16_t record = page::kHeaderSize;
        ferrox::StoreU16(p + page::SlotEntryPos(0), record);
        ferrox::StoreU16(p + record + page::kBootDbiVersion, dbiVersion);
        ferrox::StoreU16(p + record + page::kBootDbiCreateVersion, createVersion ? createVersion : dbiVersion);
        ferrox::StoreU16(p + page::kSlotCount, 1);
    }
    // Flags the page as torn and moves the two low bits of every sector's last byte into the
    // torn-bits word, as a server does before writing; the bits left in place are the
    // sector's signature, here deliberately wrong.
    void MakeTorn(uint32_t n, uint8_t signature = 0x02) {
        uint8_t* p = Page(n);
        uint32_t torn = 0;
        for (uint32_t k = 1; k < page::kSectorCount; ++k) {
            uint8_t& last = p[page::kSectorSize * (k + 1) - 1];
            torn |= static_cast<uint32_t>(last & 0x03) << (2 * k);
            last = static_cast<uint8_t>((last & 0xFC) | signature);
        }
        ferrox::StoreU32(p + page::kTornBits, torn);
        p[page::kFlagBitsHigh] |= page::kTornBitsFlag;
    }
    void Truncate(size_t bytes) { m_bytes.resize(bytes); }
    size_t GetSize() const { return m_bytes.size(); }

    void Write(const std::string& path) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
    }

private:
    std::vector<uint8_t> m_bytes;
};

struct STCliRun {
    int nCode = -1;
    std::string strOut;
    std::string strErr;
};

inline STCliRun Run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    STCliRun run;
    run.nCode = tarnwick::RunCli(args, out, err, tarnwick::STCliEnvironment());
    run.strOut = out.str();
    run.strErr = err.str();
    return run;
}

// A recovery's --json document, parsed, with its exit code and what it said on stderr.
struct STJsonRun {
    int nCode = -1;
    testjson::CValue json;
    std::string strErr;
};

inline STJsonRun RecoverJson(const std::string& path, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"recover", path, "--json"};
    args.insert(args.end(), more.begin(), more.end());
    const STCliRun run = Run(args);
    return {run.nCode, testjson::CParser(run.strOut).Parse(), run.strErr};
}

// Points the engine's work folder at a folder of the test for its lifetime.
class CWorkFolderRedirect {
public:
    explicit CWorkFolderRedirect(const std::string& tempDir) {
        const char* old = ::getenv("TMPDIR");
        m_bHadOld = old != nullptr;
        if (old) m_strOld = old;
        ::setenv("TMPDIR", tempDir.c_str(), 1);
    }
    ~CWorkFolderRedirect() {
        if (m_bHadOld) ::setenv("TMPDIR", m_strOld.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    bool m_bHadOld = false;
    std::string m_strOld;
};

// Files left in the work folder under tempDir (none when the folder was never made).
inline size_t CountWorkFiles(const std::string& tempDir) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tempDir, ec)) {
        if (!entry.is_directory() || entry.path().filename().string().rfind("MORVEKSQL", 0) != 0) continue;
        for (auto it = std::filesystem::recursive_directory_iterator(entry.path(), ec);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            ++n;
    }
    return n;
}

}  // namespace clitest
