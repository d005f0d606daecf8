#include "pages/HeaderCensus.h"

#include <algorithm>
#include <mutex>

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"

namespace ferrox {

namespace {

std::mutex g_censusMutex;
int g_nScopeDepth = 0;  // scopes open for g_strScopePath
std::u16string g_strScopePath;
std::shared_ptr<const CHeaderCensus> g_census;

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
    CPageReader reader;
    if (!reader.Open(path)) return nullptr;
    // Files bound to the name after the census was taken (the secondary files the primary file
    // lists) are added to it; the files it holds are not read again.
    const auto complete = [&](const CHeaderCensus& census) {
        return std::all_of(reader.GetFileIds().begin(), reader.GetFileIds().end(),
                           [&](uint16_t file) { return census.m_files.count(file) != 0; });
    };
    if (g_census && complete(*g_census)) return g_census;
    auto census = g_census ? std::make_shared<CHeaderCensus>(*g_census) : std::make_shared<CHeaderCensus>();
    for (uint16_t file : reader.GetFileIds())
        if (!census->m_files.count(file) && !census->TakeFile(reader, file)) return nullptr;
    g_census = std::move(census);
    return g_census;
}

uint64_t CHeaderCensus::GetPageCount(uint16_t file) const {
    const auto found = m_files.find(file);
    return found != m_files.end() ? found->second.size() : 0;
}

bool CHeaderCensus::TakeFile(const CPageReader& reader, uint16_t file) {
    const uint64_t size = reader.GetSize(file);
    const uint64_t pages = reader.GetPagesBegun(file);
    std::vector<STPageHeaderFields>& fields = m_files[file];
    if (reader.GetSource()->GetHeaderFields(file, &fields) && fields.size() == pages) return true;
    fields.assign(pages, STPageHeaderFields{});
    constexpr uint64_t kBlockPages = 512;
    std::vector<uint8_t> block(kBlockPages * page::kPageSize);
    // The same pass looks at the pages' bytes for stripes of damage.
    CStripeFinder stripes;
    for (uint64_t first = 0; first < pages; first += kBlockPages) {
        if (IsStopRequested()) return false;
        const uint64_t offset = first * page::kPageSize;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), size - offset));
        const size_t got = reader.ReadAt(file, offset, block.data(), want);
        const uint64_t count = std::min<uint64_t>(kBlockPages, pages - first);
        for (uint64_t i = 0; i < count; ++i) {
            const size_t at = static_cast<size_t>(i * page::kPageSize);
            const size_t inFile = std::min<size_t>(page::kPageSize, want - at);
            if (got >= at + inFile) {
                fields[first + i] = PageHeaderFieldsOf(block.data() + at, inFile);
                if (inFile == page::kPageSize) stripes.AddPage(static_cast<uint32_t>(first + i), block.data() + at);
                continue;
            }
            // A read cut short: each field of these pages is read on its own, as a scan does.
            fields[first + i] = ReadFields(nullptr, reader, {file, static_cast<uint32_t>(first + i)});
        }
    }
    m_stripes[file] = stripes.Finish(reader, file);
    return !IsStopRequested();
}

const std::vector<STStripe>& CHeaderCensus::GetStripes(uint16_t file) const {
    static const std::vector<STStripe> none;
    const auto found = m_stripes.find(file);
    return found != m_stripes.end() ? found->second : none;
}

STPageHeaderFields CHeaderCensus::ReadFields(const CHeaderCensus* census, const CPageReader& reader, STPageId id) {
    if (census && census->Holds(id)) return census->At(id);
    STPageHeaderFields f;
    f.nHeaderWord = reader.ReadU16(id, page::kHeaderWord);
    f.nSlotCount = reader.ReadU16(id, page::kSlotCount);
    f.nObjectId = reader.ReadU32(id, page::kObjectId);
    f.nIndexId2005Hi = reader.ReadU16(id, page::kIndexId2005Hi);
    return f;
}

}  // namespace ferrox
