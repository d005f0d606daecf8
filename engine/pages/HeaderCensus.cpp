#include "pages/HeaderCensus.h"

#include <algorithm>
#include <mutex>

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/File64.h"
#include "pages/PageFormat.h"

namespace ferrox {

namespace {

std::mutex g_censusMutex;
int g_nScopeDepth = 0;  // scopes open for g_strScopePath
std::u16string g_strScopePath;
std::shared_ptr<const CHeaderCensus> g_census;

// The fields of one page from bytes [0, have) of it; a field not wholly there is 0.
STPageHeaderFields FieldsOf(const uint8_t* page, size_t have) {
    STPageHeaderFields f;
    if (page::kHeaderWord + 2 <= have) f.nHeaderWord = LoadU16(page + page::kHeaderWord);
    if (page::kSlotCount + 2 <= have) f.nSlotCount = LoadU16(page + page::kSlotCount);
    if (page::kObjectId + 4 <= have) f.nObjectId = LoadU32(page + page::kObjectId);
    if (page::kIndexId2005Hi + 2 <= have) f.nIndexId2005Hi = LoadU16(page + page::kIndexId2005Hi);
    return f;
}

}  // namespace

CHeaderCensus::CScope::CScope(const std::u16string& path) {
    std::lock_guard<std::mutex> lock(g_censusMutex);
    // A caller that holds a scope around a recovery (to check the file's pages after it) shares
    // the recovery's census rather than taking a second one.
    if (g_nScopeDepth > 0 && path == g_strScopePath) {
        ++g_nScopeDepth;
        return;
    }
    g_nScopeDepth = 1;
    g_strScopePath = path;
    g_census.reset();
}

CHeaderCensus::CScope::~CScope() {
    std::lock_guard<std::mutex> lock(g_censusMutex);
    if (g_nScopeDepth > 1) {
        --g_nScopeDepth;
        return;
    }
    g_nScopeDepth = 0;
    g_strScopePath.clear();
    g_census.reset();
}

std::shared_ptr<const CHeaderCensus> CHeaderCensus::Find(const std::u16string& path) {
    std::lock_guard<std::mutex> lock(g_censusMutex);
    if (g_nScopeDepth == 0 || path != g_strScopePath) return nullptr;
    if (!g_census) {
        auto census = std::make_shared<CHeaderCensus>();
        if (!census->Take(path)) return nullptr;
        g_census = std::move(census);
    }
    return g_census;
}

bool CHeaderCensus::Take(const std::u16string& path) {
    CFile64 file;
    if (!file.Open(path)) return false;
    const uint64_t size = file.GetSize();
    const uint64_t pages = (size + page::kPageSize - 1) / page::kPageSize;
    m_pages.assign(pages, STPageHeaderFields{});
    constexpr uint64_t kBlockPages = 512;
    std::vector<uint8_t> block(kBlockPages * page::kPageSize);
    for (uint64_t first = 0; first < pages; first += kBlockPages) {
        if (IsStopRequested()) return false;
        const uint64_t offset = first * page::kPageSize;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), size - offset));
        const size_t got = file.ReadAt(offset, block.data(), want);
        const uint64_t count = std::min<uint64_t>(kBlockPages, pages - first);
        for (uint64_t i = 0; i < count; ++i) {
            const size_t at = static_cast<size_t>(i * page::kPageSize);
            const size_t inFile = std::min<size_t>(page::kPageSize, want - at);
            if (got >= at + inFile) {
                m_pages[first + i] = FieldsOf(block.data() + at, inFile);
                continue;
            }
            // A read cut short: each field of these pages is read on its own, as a scan does.
            m_pages[first + i] = ReadFields(nullptr, file, first + i);
        }
    }
    return true;
}

STPageHeaderFields CHeaderCensus::ReadFields(const CHeaderCensus* census, const CFile64& file, uint64_t pageNo) {
    if (census && pageNo < census->GetPageCount()) return census->At(pageNo);
    const uint64_t offset = pageNo * page::kPageSize;
    STPageHeaderFields f;
    f.nHeaderWord = file.ReadU16(offset + page::kHeaderWord);
    f.nSlotCount = file.ReadU16(offset + page::kSlotCount);
    f.nObjectId = file.ReadU32(offset + page::kObjectId);
    f.nIndexId2005Hi = file.ReadU16(offset + page::kIndexId2005Hi);
    return f;
}

}  // namespace ferrox
