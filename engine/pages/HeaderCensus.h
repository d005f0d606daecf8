#pragma once
// The header fields the catalog readers find pages by (PageHeaderFields.h), for every page of
// every file of a database. A recovery holds a scope for its database, so that a catalog of a
// few hundred pages does not read the whole database once more for every system table; outside
// a scope the readers scan the pages as before. A field that the source cannot give (past a
// file's end, or a read that fails) is 0, as a scan reading it on its own finds it.
//
// Within a scope the file is read once: the census takes the fields a source has without
// reading its pages again (a backup's, placed as it saw every page), the first pages of the
// primary file (where the catalog lives), then the headers of every whole page any reader of
// the database reads, and at last the pages no reader read. The catalog is read before most pages are known,
// so the readers that look for pages by their headers ask questions (ForEachMatch, FindFirst):
// they are answered from the pages known, and kept; once every page is known, AnswersHold says
// whether a page unknown then would have changed an answer. A recovery whose answers do not
// hold is read again with the whole census. Find gives the whole census, reading the rest first.
// Stripes of damaged bytes are told once every page is known; a recovery of a file that holds
// any, or whose readers met a damaged page before the census could say so, is read again too.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pages/PageHeaderFields.h"
#include "pages/PageId.h"
#include "pages/StripeFinder.h"
#include "platform/FerroxExport.h"

namespace ferrox {

class CPageReader;

// Which pages a reader looking for pages by their headers wants. match must depend on the
// fields alone (what it captures, it captures by value): it is asked again, of the pages that
// were not known, once every page is.
struct STHeaderQuestion {
    std::function<bool(const STPageHeaderFields&)> match;
    bool bPrimaryFileOnly = false;
    // The last page of a file cut short counts too, as far as its header is there.
    bool bPartialLastPage = false;
};

class FERROXU_API CHeaderCensus {
public:
    // While a scope lives, the census of the named database is kept. Scopes of one name nest:
    // a caller that holds one around a recovery (to check the file's pages after it) shares the
    // recovery's census. aheadPages: how many pages of the primary file are taken before the
    // first question is answered (tests make it small to make answers fail).
    class FERROXU_API CScope {
    public:
        explicit CScope(const std::u16string& path, uint32_t aheadPages = kAheadPages);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;
    };
    // The system tables of every server version lie in the first extents of the primary file
    // (a new database is a copy of the model database, a few hundred pages).
    static constexpr uint32_t kAheadPages = 512;

    // The whole census of the database, the pages no reader has read yet read now; nullptr
    // without a scope for it, when its source cannot be opened, or after a stop cut the pass
    // short (the caller then scans as before).
    static std::shared_ptr<const CHeaderCensus> Find(const std::u16string& path);

    // The header fields of a page: the census's when one is held, else read from the source as
    // a scan would, so that a reader scanning every page need not know whether a scope is open.
    static STPageHeaderFields ReadFields(const CHeaderCensus* census, const CPageReader& reader, STPageId page);

    // Calls visit for every page of the reader's files (file by file, in page order) whose
    // fields match; false when stopped. Within a scope, pages not yet known are left out and
    // the question is kept for AnswersHold.
    static bool ForEachMatch(const std::u16string& path, const CPageReader& reader, const STHeaderQuestion& question,
                             const std::function<void(STPageId, const STPageHeaderFields&)>& visit);
    // The first page in that order whose fields match; null when none (or stopped).
    static STPageId FindFirst(const std::u16string& path, const CPageReader& reader, const STHeaderQuestion& question);
    // Once the rest of the database is read: whether every answer given within the scope is
    // what the whole census gives. True without a scope; false when stopped.
    static bool AnswersHold(const std::u16string& path);

    // The census of the database as far as it is known now, without reading the rest: for the
    // readers of the data pass, which read the pages themselves. nullptr without a scope.
    static std::shared_ptr<const CHeaderCensus> FindKnown(const std::u16string& path);
    // A reader met damage that the whole census would have let it prepare for (a damaged page
    // where the pages known said none): AnswersHold then says no.
    static void NoteAnswerMissed(const std::u16string& path);

    // The census readers of the named database note their reads in while a scope is open for
    // it; nullptr without one.
    static std::shared_ptr<CHeaderCensus> FindRecording(const std::u16string& path);
    // Takes the fields of count whole pages read from first on, as stored (torn bits not
    // restored). Pages already known are left as they are.
    void Note(uint16_t file, uint64_t fileSize, uint32_t first, const uint8_t* pages, size_t count);
    // Copies n bytes of the file from offset on when they lie in the pages taken ahead, which are
    // kept until the scope ends: they are read once, as every other page. 0 when they do not.
    size_t ReadAhead(uint16_t file, uint64_t offset, void* buffer, size_t n) const;

    // Every page that begins inside the file, the last one possibly cut short.
    uint64_t GetPageCount(uint16_t file = kPrimaryFile) const;
    // A page of the whole census: one that begins inside its file.
    const STPageHeaderFields& At(STPageId page) const { return m_files.at(page.nFile).fields[page.nPage]; }
    bool Holds(STPageId page) const { return page.nPage < GetPageCount(page.nFile); }
    // Whether every page of the file is known; a page's fields only once it is (inside: whether
    // the page begins inside its file at all). Safe while readers note their pages.
    bool IsWhole(uint16_t file) const;
    bool GetKnownFields(STPageId page, STPageHeaderFields* fields, bool* inside = nullptr) const;
    // Stripes of damaged bytes found in the file (see CStripeFinder): none until every page of
    // it is known, and none in a file that has none.
    std::vector<STStripe> GetStripes(uint16_t file) const;
    // The stripes that may hit the page: the file's, and those its source told of the page.
    std::vector<STStripe> GetStripesOf(STPageId page) const;
    // Whether any stripe, found or told, lies in the file.
    bool HasStripes(uint16_t file) const;

    CHeaderCensus() = default;
    CHeaderCensus(const CHeaderCensus&) = delete;
    CHeaderCensus& operator=(const CHeaderCensus&) = delete;

private:
    struct STFile {
        std::vector<STPageHeaderFields> fields;
        // When each page became known (0: not yet): a question kept at step s is asked again of
        // the pages known after s.
        std::vector<uint32_t> knownAt;
        uint64_t nUnknown = 0;
        bool bSourceAsked = false;
        // The pages' looks as they are taken; the stripes once every page is known.
        std::unique_ptr<CStripeFinder> pStripeFinder = std::make_unique<CStripeFinder>();
        std::vector<STStripe> stripes;
        std::map<uint32_t, std::vector<STStripe>> told;   // by page
    };
    struct STKeptQuestion {
        STHeaderQuestion question;
        std::vector<uint16_t> files;
        uint32_t nStep = 0;
        uint64_t nBeforeKey = UINT64_MAX;  // pages from this one on do not change the answer
    };

    STFile& FileOf(uint16_t file, uint64_t fileSize);
    // Takes the fields of the pages of [first, end) not yet known, reading them; false when stopped.
    bool TakeRange(const CPageReader& reader, uint16_t file, uint64_t first, uint64_t end);
    bool TakeRest(const CPageReader& reader);
    // The stripes of every file whose pages are all known and whose stripes are not told yet.
    void FindStripes(const CPageReader& reader);
    // The fields the source gives of the files not asked yet.
    void TakeSourceFields(const CPageReader& reader);
    // Before the first answer: the source's fields, and the first pages of the primary file,
    // kept for the readers that read them again.
    bool TakeAhead(const CPageReader& reader);
    bool IsWhole(const CPageReader& reader) const;
    // Whether no page that was not known when the question was kept matches it (where it
    // mattered); the lock is held.
    bool KeepsAnswer(const CPageReader& reader, const STKeptQuestion& kept);
    // The answer from the pages known: the matches before the first page not known that would
    // have ended the walk (firstOnly), and the question kept when any page was not known.
    bool Answer(const CPageReader& reader, const STHeaderQuestion& question, bool firstOnly,
                std::vector<STPageId>* matches);

    mutable std::mutex m_lock;
    std::map<uint16_t, STFile> m_files;
    std::vector<STKeptQuestion> m_questions;
    uint32_t m_nStep = 0;
    uint32_t m_nAheadPages = kAheadPages;
    bool m_bAheadTaken = false;
    bool m_bAnswerMissed = false;
    std::shared_ptr<const std::vector<uint8_t>> m_pAhead;
};

}  // namespace ferrox
