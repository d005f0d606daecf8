#include "pages/HeaderCensus.h"

#include <algorithm>

#include "api/EngineFlags.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"

namespace ferrox {

namespace {

std::mutex g_censusMutex;
int g_nScopeDepth = 0;  // scopes open for g_strScopePath
std::u16string g_strScopePath;
std::shared_ptr<CHeaderCensus> g_census;

// Pages a walk of the question visits in the file.
uint64_t PagesAsked(const CPageReader& reader, const STHeaderQuestion& question, uint16_t file) {
    return question.bPartialLastPage ? reader.GetPagesBegun(file) : reader.GetPageCount(file);
}

std::vector<uint16_t> FilesAsked(const CPageReader& reader, const STHeaderQuestion& question) {
    if (!question.bPrimaryFileOnly) return reader.GetFileIds();
    const std::vector<uint16_t>& all = reader.GetFileIds();
    if (std::find(all.begin(), all.end(), kPrimaryFile) == all.end()) return {};
    return {kPrimaryFile};
}

// Stops are looked at once per this many pages of a walk over every page.
constexpr uint64_t kStopStride = 1u << 14;

}  // namespace

CHeaderCensus::CScope::CScope(const std::u16string& path, uint32_t aheadPages) {
    std::lock_guard<std::mutex> lock(g_censusMutex);
    if (g_nScopeDepth > 0 && path == g_strScopePath) {
        ++g_nScopeDepth;
        return;
    }
    g_nScopeDepth = 1;
    g_strScopePath = path;
    g_census = std::make_shared<CHeaderCensus>();
    g_census->m_nAheadPages = aheadPages;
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

std::shared_ptr<CHeaderCensus> CHeaderCensus::FindRecording(const std::u16string& path) {
    std::lock_guard<std::mutex> lock(g_censusMutex);
    if (g_nScopeDepth == 0 || path != g_strScopePath) return nullptr;
    return g_census;
}

std::shared_ptr<const CHeaderCensus> CHeaderCensus::Find(const std::u16string& path) {
    const std::shared_ptr<CHeaderCensus> census = FindRecording(path);
    if (!census) return nullptr;
    CPageReader reader;
    if (!reader.Open(path) || !census->TakeRest(reader)) return nullptr;
    return census;
}

CHeaderCensus::STFile& CHeaderCensus::FileOf(uint16_t file, uint64_t fileSize) {
    const auto found = m_files.find(file);
    if (found != m_files.end()) return found->second;
    STFile& entry = m_files[file];
    const uint64_t pages = (fileSize + page::kPageSize - 1) / page::kPageSize;
    entry.fields.assign(pages, STPageHeaderFields{});
    entry.knownAt.assign(pages, 0);
    entry.nUnknown = pages;
    return entry;
}

std::shared_ptr<const CHeaderCensus> CHeaderCensus::FindKnown(const std::u16string& path) {
    return FindRecording(path);
}

void CHeaderCensus::NoteAnswerMissed(const std::u16string& path) {
    if (const std::shared_ptr<CHeaderCensus> census = FindRecording(path)) {
        std::lock_guard<std::mutex> lock(census->m_lock);
        census->m_bAnswerMissed = true;
    }
}

void CHeaderCensus::Note(uint16_t file, uint64_t fileSize, uint32_t first, const uint8_t* pages, size_t count) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (FileOf(file, fileSize).nUnknown == 0) return;
    }
    // The looks are taken before the lock: the readers of the data pass note their pages here.
    std::vector<CStripeFinder::CLook> looks(count);
    for (size_t i = 0; i < count; ++i)
        if (CStripeFinder::IsLookedAt(static_cast<uint32_t>(first + i)))
            looks[i] = CStripeFinder::LookAt(pages + i * page::kPageSize);
    std::lock_guard<std::mutex> lock(m_lock);
    STFile& entry = FileOf(file, fileSize);
    const uint32_t step = ++m_nStep;
    for (size_t i = 0; i < count && first + i < entry.fields.size(); ++i) {
        if (entry.knownAt[first + i] != 0) continue;
        const uint8_t* bytes = pages + i * page::kPageSize;
        entry.fields[first + i] = PageHeaderFieldsOf(bytes, page::kPageSize);
        entry.knownAt[first + i] = step;
        --entry.nUnknown;
        if (entry.pStripeFinder && CStripeFinder::IsLookedAt(static_cast<uint32_t>(first + i)))
            entry.pStripeFinder->AddLook(static_cast<uint32_t>(first + i), looks[i], bytes);
    }
}

bool CHeaderCensus::IsWhole(uint16_t file) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_files.find(file);
    return found != m_files.end() && found->second.nUnknown == 0;
}

bool CHeaderCensus::GetKnownFields(STPageId page, STPageHeaderFields* fields, bool* inside) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_files.find(page.nFile);
    const bool begins = found != m_files.end() && page.nPage < found->second.fields.size();
    if (inside) *inside = begins;
    if (!begins || found->second.knownAt[page.nPage] == 0) return false;
    *fields = found->second.fields[page.nPage];
    return true;
}

std::vector<STStripe> CHeaderCensus::GetStripes(uint16_t file) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_files.find(file);
    return found != m_files.end() ? found->second.stripes : std::vector<STStripe>{};
}

std::vector<STStripe> CHeaderCensus::GetStripesOf(STPageId page) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_files.find(page.nFile);
    if (found == m_files.end()) return {};
    std::vector<STStripe> stripes = found->second.stripes;
    if (const auto told = found->second.told.find(page.nPage); told != found->second.told.end())
        stripes.insert(stripes.end(), told->second.begin(), told->second.end());
    return stripes;
}

bool CHeaderCensus::HasStripes(uint16_t file) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_files.find(file);
    return found != m_files.end() && !(found->second.stripes.empty() && found->second.told.empty());
}

void CHeaderCensus::FindStripes(const CPageReader& reader) {
    for (uint16_t file : reader.GetFileIds()) {
        std::unique_ptr<CStripeFinder> finder;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            STFile& entry = FileOf(file, reader.GetSize(file));
            if (entry.nUnknown != 0 || !entry.pStripeFinder) continue;
            finder = std::move(entry.pStripeFinder);
        }
        // Finish reads the hit pages again to set the edges: not under the lock.
        std::vector<STStripe> stripes = finder->Finish(reader, file);
        std::lock_guard<std::mutex> lock(m_lock);
        m_files.at(file).stripes = std::move(stripes);
    }
}

bool CHeaderCensus::TakeRange(const CPageReader& reader, uint16_t file, uint64_t first, uint64_t end) {
    const uint64_t size = reader.GetSize(file);
    end = std::min(end, reader.GetPagesBegun(file));
    constexpr uint64_t kBlockPages = 512;
    std::vector<uint8_t> block;
    std::vector<STPageHeaderFields> taken;
    std::vector<CStripeFinder::CLook> looks;
    std::vector<bool> whole;
    while (first < end) {
        if (IsStopRequested()) return false;
        // The next run of pages not known, at most a block long. The lock is not held while
        // reading: the reader notes what it reads here too.
        uint64_t count = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const STFile& entry = FileOf(file, size);
            while (first < end && entry.knownAt[first] != 0) ++first;
            while (first + count < end && count < kBlockPages && entry.knownAt[first + count] == 0) ++count;
        }
        if (count == 0) break;
        const uint64_t offset = first * page::kPageSize;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count * page::kPageSize, size - offset));
        block.resize(want);
        const size_t got = reader.ReadAt(file, offset, block.data(), want);
        taken.assign(count, STPageHeaderFields{});
        looks.assign(count, CStripeFinder::CLook{});
        whole.assign(count, false);
        for (uint64_t i = 0; i < count; ++i) {
            const size_t at = static_cast<size_t>(i * page::kPageSize);
            const size_t inFile = std::min<size_t>(page::kPageSize, want - at);
            // A read cut short: each field of these pages is read on its own, as a scan does.
            taken[i] = got >= at + inFile ? PageHeaderFieldsOf(block.data() + at, inFile)
                                          : ReadFields(nullptr, reader, {file, static_cast<uint32_t>(first + i)});
            // The same pass looks at the whole pages' bytes for stripes of damage.
            if (got >= at + inFile && inFile == page::kPageSize &&
                CStripeFinder::IsLookedAt(static_cast<uint32_t>(first + i))) {
                looks[i] = CStripeFinder::LookAt(block.data() + at);
                whole[i] = true;
            }
        }
        std::lock_guard<std::mutex> lock(m_lock);
        STFile& entry = FileOf(file, size);
        const uint32_t step = ++m_nStep;
        for (uint64_t i = 0; i < count; ++i) {
            if (entry.knownAt[first + i] != 0) continue;
            entry.fields[first + i] = taken[i];
            entry.knownAt[first + i] = step;
            --entry.nUnknown;
            if (whole[i] && entry.pStripeFinder)
                entry.pStripeFinder->AddLook(static_cast<uint32_t>(first + i), looks[i],
                                             block.data() + size_t(i) * page::kPageSize);
        }
        first += count;
    }
    return true;
}

void CHeaderCensus::TakeSourceFields(const CPageReader& reader) {
    for (uint16_t file : reader.GetFileIds()) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            STFile& entry = FileOf(file, reader.GetSize(file));
            if (entry.bSourceAsked) continue;
            entry.bSourceAsked = true;
        }
        std::vector<STPageHeaderFields> given;
        const std::vector<STStripe> told = reader.GetSource()->GetDamagedBytes(file);
        if (!told.empty()) {
            std::lock_guard<std::mutex> lock(m_lock);
            STFile& entry = FileOf(file, reader.GetSize(file));
            for (const STStripe& s : told) entry.told[s.nResidue].push_back(s);
        }
        if (!reader.GetSource()->GetHeaderFields(file, &given)) continue;
        std::lock_guard<std::mutex> lock(m_lock);
        STFile& entry = FileOf(file, reader.GetSize(file));
        if (given.size() != entry.fields.size()) continue;
        const uint32_t step = ++m_nStep;
        for (size_t p = 0; p < given.size(); ++p) {
            if (entry.knownAt[p] != 0) continue;
            entry.fields[p] = given[p];
            entry.knownAt[p] = step;
            --entry.nUnknown;
        }
    }
}

bool CHeaderCensus::TakeAhead(const CPageReader& reader) {
    TakeSourceFields(reader);
    if (IsWhole(reader)) return true;
    // The pages kept are few (a database's catalog, or all of a small database); a census asked
    // to take more ahead takes the rest as it takes any page.
    const uint64_t kept = std::min<uint64_t>({m_nAheadPages, kAheadPages, reader.GetPagesBegun(kPrimaryFile)});
    auto bytes = std::make_shared<std::vector<uint8_t>>(
        static_cast<size_t>(std::min<uint64_t>(kept * page::kPageSize, reader.GetSize(kPrimaryFile))));
    // The reader notes the whole pages it delivers; a page cut short is taken below as any other.
    bytes->resize(reader.ReadAt(kPrimaryFile, 0, bytes->data(), bytes->size()));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pAhead = std::move(bytes);
    }
    return TakeRange(reader, kPrimaryFile, 0, m_nAheadPages);
}

size_t CHeaderCensus::ReadAhead(uint16_t file, uint64_t offset, void* buffer, size_t n) const {
    std::shared_ptr<const std::vector<uint8_t>> ahead;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ahead = m_pAhead;
    }
    if (file != kPrimaryFile || !ahead || n == 0 || offset > ahead->size() || ahead->size() - offset < n) return 0;
    std::copy_n(ahead->data() + offset, n, static_cast<uint8_t*>(buffer));
    return n;
}

bool CHeaderCensus::IsWhole(const CPageReader& reader) const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (uint16_t file : reader.GetFileIds()) {
        const auto found = m_files.find(file);
        if (found == m_files.end() || found->second.nUnknown != 0) return false;
    }
    return true;
}

bool CHeaderCensus::TakeRest(const CPageReader& reader) {
    TakeSourceFields(reader);
    if (!IsWhole(reader))
        for (uint16_t file : reader.GetFileIds())
            if (!TakeRange(reader, file, 0, reader.GetPagesBegun(file))) return false;
    FindStripes(reader);
    return !IsStopRequested();
}

bool CHeaderCensus::Answer(const CPageReader& reader, const STHeaderQuestion& question, bool firstOnly,
                           std::vector<STPageId>* matches) {
    bool ahead = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ahead = !m_bAheadTaken;
        m_bAheadTaken = true;
    }
    if (ahead && !TakeAhead(reader)) return false;
    STKeptQuestion kept;
    kept.question = question;
    kept.files = FilesAsked(reader, question);
    bool unknown = false;
    std::lock_guard<std::mutex> lock(m_lock);
    kept.nStep = m_nStep;
    for (uint16_t file : kept.files) {
        const STFile& entry = FileOf(file, reader.GetSize(file));
        const uint64_t pages = std::min<uint64_t>(PagesAsked(reader, question, file), entry.fields.size());
        for (uint64_t p = 0; p < pages; ++p) {
            if (p % kStopStride == 0 && IsStopRequested()) return false;
            if (entry.knownAt[p] == 0) {
                unknown = true;
                continue;
            }
            if (!question.match(entry.fields[p])) continue;
            const STPageId id(file, static_cast<uint32_t>(p));
            matches->push_back(id);
            if (firstOnly) {
                kept.nBeforeKey = id.GetKey();
                if (unknown) m_questions.push_back(std::move(kept));
                return true;
            }
        }
    }
    if (unknown) m_questions.push_back(std::move(kept));
    return true;
}

bool CHeaderCensus::ForEachMatch(const std::u16string& path, const CPageReader& reader,
                                 const STHeaderQuestion& question,
                                 const std::function<void(STPageId, const STPageHeaderFields&)>& visit) {
    if (const std::shared_ptr<CHeaderCensus> census = FindRecording(path)) {
        std::vector<STPageId> matches;
        if (!census->Answer(reader, question, false, &matches)) return false;
        // Visited without the census's lock: a visit reads pages, and the reader notes them.
        for (STPageId id : matches) {
            if (IsStopRequested()) return false;
            STPageHeaderFields f;
            {
                std::lock_guard<std::mutex> lock(census->m_lock);
                f = census->m_files.at(id.nFile).fields[id.nPage];
            }
            visit(id, f);
        }
        return true;
    }
    for (uint16_t file : FilesAsked(reader, question)) {
        const uint64_t pages = PagesAsked(reader, question, file);
        for (uint64_t p = 0; p < pages; ++p) {
            if (IsStopRequested()) return false;
            const STPageId id(file, static_cast<uint32_t>(p));
            const STPageHeaderFields f = ReadFields(nullptr, reader, id);
            if (question.match(f)) visit(id, f);
        }
    }
    return true;
}

STPageId CHeaderCensus::FindFirst(const std::u16string& path, const CPageReader& reader,
                                  const STHeaderQuestion& question) {
    if (const std::shared_ptr<CHeaderCensus> census = FindRecording(path)) {
        std::vector<STPageId> matches;
        if (!census->Answer(reader, question, true, &matches) || matches.empty()) return {};
        return matches.front();
    }
    for (uint16_t file : FilesAsked(reader, question)) {
        const uint64_t pages = PagesAsked(reader, question, file);
        for (uint64_t p = 0; p < pages; ++p) {
            if (IsStopRequested()) return {};
            const STPageId id(file, static_cast<uint32_t>(p));
            if (question.match(ReadFields(nullptr, reader, id))) return id;
        }
    }
    return {};
}

bool CHeaderCensus::AnswersHold(const std::u16string& path) {
    const std::shared_ptr<CHeaderCensus> census = FindRecording(path);
    if (!census) return true;
    CPageReader reader;
    if (!reader.Open(path) || !census->TakeRest(reader)) return false;
    std::lock_guard<std::mutex> lock(census->m_lock);
    if (census->m_bAnswerMissed) return false;
    // Stripes of damaged bytes are known only now: the pages they hit are read around them.
    for (const auto& [file, entry] : census->m_files)
        if (!entry.stripes.empty()) return false;
    // Asked again, the questions get the whole census's answers: none is kept.
    const std::vector<STKeptQuestion> questions = std::move(census->m_questions);
    census->m_questions.clear();
    for (const STKeptQuestion& kept : questions)
        if (!census->KeepsAnswer(reader, kept)) return false;
    return true;
}

bool CHeaderCensus::KeepsAnswer(const CPageReader& reader, const STKeptQuestion& kept) {
    for (uint16_t file : kept.files) {
        const STFile& entry = FileOf(file, reader.GetSize(file));
        const uint64_t pages = std::min<uint64_t>(PagesAsked(reader, kept.question, file), entry.fields.size());
        for (uint64_t p = 0; p < pages; ++p) {
            if (p % kStopStride == 0 && IsStopRequested()) return false;
            if (STPageId(file, static_cast<uint32_t>(p)).GetKey() >= kept.nBeforeKey) return true;
            if (entry.knownAt[p] > kept.nStep && kept.question.match(entry.fields[p])) return false;
        }
    }
    return true;
}

uint64_t CHeaderCensus::GetPageCount(uint16_t file) const {
    const auto found = m_files.find(file);
    return found != m_files.end() ? found->second.fields.size() : 0;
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
