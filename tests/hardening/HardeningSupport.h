#pragma once
// A database file written for one test and removed with it, and the whole recovery of it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "api/Interface2K.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"

class CScratchFile {
public:
    explicit CScratchFile(const std::string& name)
        : m_strPath((std::filesystem::temp_directory_path() /
                     ("tarnwick_hardening_" + std::to_string(::getpid()) + "_" + name))
                        .string()) {}
    ~CScratchFile() {
        std::error_code ec;
        std::filesystem::remove_all(m_strPath, ec);
    }
    const std::string& Path() const { return m_strPath; }
    std::u16string Path16() const { return ferrox::Utf8ToUtf16(m_strPath); }

private:
    std::string m_strPath;
};

inline CSqlTable* FindUserTable(CSqlDataContainer& container, const std::u16string& name) {
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U " && t->GetName() == name) return t;
    return nullptr;
}

// Zeroes the named pages of a file's bytes, each first checked to be a data page of the object
// the test means (a real file's page that is something else now breaks the test, not its point).
// False when one is not.
inline bool ZeroDataPages(std::string& bytes, const std::vector<std::pair<size_t, uint32_t>>& pages) {
    for (const auto& [p, owner] : pages) {
        if ((p + 1) * ferrox::page::kPageSize > bytes.size()) return false;
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * ferrox::page::kPageSize;
        if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU32(page + 24) != owner) return false;
        std::fill_n(bytes.begin() + std::ptrdiff_t(p * ferrox::page::kPageSize), ferrox::page::kPageSize, '\0');
    }
    return true;
}
