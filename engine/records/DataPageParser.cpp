#include "records/DataPageParser.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "pages/ByteOrder.h"
#include "pages/HeaderCensus.h"
#include "pages/TornBits.h"
#include "pages/PageChecksum.h"
#include "pages/PageReader.h"
#include "pages/PfsMap.h"
#include "records/CompressedRowReader.h"
#include "records/LongValueReader.h"
#include "records/PageDamage.h"
#include "records/PageDictionary.h"
#include "records/RecordStore.h"
#include "records/SparseVector.h"
#include "records/Vardecimal.h"
#include "catalog/StorageTypes.h"

using namespace ferrox;

namespace {
constexpr uint8_t kImage = 34;
constexpr uint8_t kText = 35;
constexpr uint8_t kNText = 99;

bool IsLongValueType(uint8_t type) { return type == kImage || type == kText || type == kNText; }

}  // namespace

// What one table's decode shares across its records: the database's pages (long values are
// read through them), the record store writer and the table.
struct CDataPageParser::STContext {
    CSqlTable* pTable = nullptr;
    std::u16string strStorePath;
    bool bAcceptGhosts = false;  // a session of deleted rows decodes ghost records too
    CPageReader reader;
    CRecordStoreWriter writer;
    bool bWriterOpened = false;
    bool bLongValuesTried = false;  // the long-value file is opened once, with the first value
    std::unique_ptr<CLongValueReader> pLongValues;  // made with the first long value
    // The row being decoded (the rows appended before it), and whether a value it loses is
    // noted with the table: the rows of a session are not the table's rows.
    uint64_t nRow = 0;
    bool bNoteDamage = false;
    // The stripes of damaged bytes the census found, and the damage of the page being decoded
    // (null: none): a value on damaged bytes is lost, a record whose structure lies there left out.
    std::shared_ptr<const CHeaderCensus> pCensus;
    // Whether any file holds stripes, asked once: every page asks for its damage.
    std::optional<bool> bAnyStripes;
    const CPageDamage* pDamage = nullptr;
    STPageId currentPage;
    // What the table's records look like, for the pages whose slots are lost (made on first use).
    std::unique_ptr<STRecordLayout> pLayout;
    bool bRecordHit = false;  // the record just refused lies on damaged bytes (counted as hit)
    bool bLastRecordHit = false;
    // Pages that lost part of themselves wait for the others: a record found on them that no
    // readable slot of an intact header vouches for is an old copy (left by a page split or a
    // move) when another page holds it as a row. The rows of the other pages, by their hashes.
    bool bDeferDamaged = false;
    // Some of the table's pages were not known to the census yet when deferring was decided:
    // a damaged page met then means the decision may have been another with the whole census.
    bool bCensusPartial = false;
    std::vector<STPageId> deferred;
    std::vector<uint64_t> rowHashes;
    // A lost header takes the slot count with it: the entries past it (old slots whose bytes
    // stay) read as slots. When the rows would pass the catalog's count, the entries of the
    // highest places in their slot arrays are the ones left out: from this place on.
    std::vector<uint32_t> unvouchedPlaces;
    uint32_t nFirstPlaceLeftOut = UINT32_MAX;
    uint64_t nVouchedDeferred = 0;
    // Data pages that follow each other in the page list are read in one go.
    static constexpr uint32_t kDataRunPages = 32;
    std::vector<uint8_t> dataRun;
    STPageId dataRunFirst;
    uint32_t nDataRunPages = 0;  // whole pages held, torn bits not yet restored
    uint32_t nPageSize = page::kPageSize;
    std::unique_ptr<CPfsMap> pfs;  // read when a page of no known kind is met
    // Records of row and page compression; the page's dictionary is read with its first one.
    CCompressedRowReader cdReader;
    CPageDictionary dictionary;
    enum class EDictionary { kUnread, kNone, kRead, kDamaged } eDictionary = EDictionary::kUnread;
    // Sparse columns: the variable-length columns placed before the sparse vector (-1: not
    // looked at yet), and the row's vector.
    int32_t nLastPlacedVariable = -1;
    bool bHasSparse = false;
    bool bSparseDamaged = false;
    CSparseVector sparse;
};

struct STRecordShape {
    int32_t nFixedEnd = 0;       // F
    int32_t nColumns = 0;        // N
    int32_t nBitmapBytes = 0;    // ceil(N / 8)
    int32_t nVariable = 0;       // V
    const uint8_t* pNullBitmap = nullptr;
};

namespace {

// Where the record's k-th variable-length value lies (from the record's start), and whether
// it is stored off the row; false when its offset entries lie past the page.
bool VariableSpan(const uint8_t* rec, uint32_t offset, uint32_t pageSize, const STRecordShape& shape, int32_t k,
                  int32_t* start, int32_t* length, bool* complex) {
    const int32_t ps = static_cast<int32_t>(pageSize);
    const int32_t array = shape.nFixedEnd + shape.nBitmapBytes + 4;
    const int32_t endPos = array + 2 * (k - 1);
    const int32_t startPos = k == 1 ? -1 : array + 2 * (k - 2);
    if (static_cast<int32_t>(offset) + endPos + 2 >= ps ||
        (startPos >= 0 && static_cast<int32_t>(offset) + startPos + 2 >= ps))
        return false;
    const uint16_t endEntry = LoadU16(rec + endPos);
    *start = k == 1 ? array + 2 * shape.nVariable : LoadU16(rec + startPos) & record::kOffsetMask;
    *complex = (endEntry & record::kComplexColumn) != 0;
    *length = (endEntry & record::kOffsetMask) - *start;
    return true;
}

}  // namespace

// Where the bytes of a long value go: memory for a value fetched in one piece, or the table's
// long-value file (through the record store writer's buffer).
class CDataPageParser::CLobSink : public ILobSink {
public:
    explicit CLobSink(CLongValueAppender* file) : m_pFile(file), m_nStart(file->GetOffset()) {}
    CLobSink() = default;
    void Append(const uint8_t* bytes, size_t n) override {
        if (m_pFile)
            m_pFile->Append(bytes, n);
        else
            m_bytes.insert(m_bytes.end(), bytes, bytes + n);
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    // The bytes appended to the file so far, where they start. A write that failed is noted
    // by the writer, with the location's entry, and ends the run.
    store::STLocation Location() const { return {m_nStart, m_pFile->GetOffset() - m_nStart}; }

private:
    CLongValueAppender* m_pFile = nullptr;
    uint64_t m_nStart = 0;
    std::vector<uint8_t> m_bytes;
};

CDataPageParser::CDataPageParser() = default;
CDataPageParser::~CDataPageParser() = default;

bool CDataPageParser::OpenRecordSession(CSqlTable* table, const std::u16string& filePath,
                                        const std::u16string& storePath) {
    m_pSession = std::make_unique<STContext>();
    m_pSession->pTable = table;
    m_pSession->strStorePath = storePath;
    m_pSession->bAcceptGhosts = true;
    m_pSession->nPageSize = static_cast<uint32_t>(m_nPageSize);
    m_pSession->pCensus = CHeaderCensus::FindKnown(filePath);
    if (table && !storePath.empty() && m_pSession->reader.Open(filePath)) return true;
    m_pSession.reset();
    return false;
}

bool CDataPageParser::AppendSessionRecord(const uint8_t* page, uint16_t offset, std::string_view extra) {
    if (!m_pSession) return false;
    m_pSession->eDictionary = STContext::EDictionary::kUnread;  // each record may be of another page
    if (!DecodeRecord(*m_pSession, page, offset)) return false;
    m_pSession->writer.AppendValue(reinterpret_cast<const uint8_t*>(extra.data()), extra.size());
    return true;
}

bool CDataPageParser::CloseRecordSession() {
    if (!m_pSession) return false;
    const bool ok = !m_pSession->bWriterOpened || (!m_pSession->writer.HasFailed() && m_pSession->writer.Close());
    m_pSession.reset();
    return ok;
}

bool CDataPageParser::ParseDataPages(CSqlTable* table, const std::u16string& filePath) {
    if (!table || IsStopRequested()) return false;
    STContext ctx;
    ctx.pTable = table;
    ctx.strStorePath = table->m_strRecordStorePath;
    ctx.bNoteDamage = true;
    table->ResetPageCounts();
    ctx.nPageSize = static_cast<uint32_t>(m_nPageSize);
    if (!ctx.reader.Open(filePath)) return false;
    // The data pass reads its pages itself: the census as far as it is known, which the pages
    // read here complete.
    ctx.pCensus = CHeaderCensus::FindKnown(filePath);

    const bool is2005 = IsFormat2005();  // 2008 and later included
    bool ownerFixed = false;
    uint32_t expectedOwner = 0;
    uint64_t decoded = 0;
    const bool isUserTable = table->GetObjType() == u"U ";
    std::vector<uint8_t> page(page::kPageSize);
    const CPageList& pages = table->GetPageList();
    ctx.bDeferDamaged = MayHoldDamagedPages(ctx, pages);

    for (size_t p = 0; p < pages.GetSize(); ++p) {
        if (IsStopRequested()) return false;
        if (isUserTable) CPregressStatus::AddPagesRead(1);
        const STPageId pageNo = pages.GetAt(p);
        // A null entry marks where a page chain broke: there is no page to read.
        if (pageNo.IsNull()) continue;
        const EPageState state = ctx.reader.Locate(pageNo);
        if (state == EPageState::kPastEnd) {
            // Allocation maps of undamaged files name the rest of the extent that holds their
            // last page too, and the catalog's first page of a table (the list's first entry) may
            // be a page a shrink took away; a page the maps name past that extent was cut off.
            table->NotePagePastEnd();
            const uint64_t extents = (uint64_t(ctx.reader.GetPageCount(pageNo.nFile)) + iam::kPagesPerExtent - 1) /
                                     iam::kPagesPerExtent;
            if (p > 0 && pageNo.nPage >= extents * iam::kPagesPerExtent) table->NotePageCutOff();
            continue;
        }
        // A page of a file the source lacks is a page that cannot be read.
        if (state == EPageState::kNoFile || !ReadDataPage(ctx, pages, p, page.data())) {
            table->NotePageUnreadable();
            continue;
        }
        const uint16_t word = LoadU16(page.data() + page::kHeaderWord);
        // A header that is not the page's own was lost (zeroed, overwritten, hit by a stripe),
        // unless it is another page's whole header: a page written in the wrong place.
        const bool headerLost = !HeaderNamesPage(page.data(), pageNo) && !page::IsKnownPageKind(word);
        if (headerLost || word != page::kDataPage) {
            // Index, text and allocation pages belong in the list. Pages of an allocated extent
            // that the server never used are zero as well: only a PFS byte that marks the page
            // in use makes a page of no known kind a damaged one, whose records are then looked
            // for under its lost header; none found, it was zeroed or overwritten.
            if (!headerLost && page::IsKnownPageKind(word)) continue;
            if (!IsInUse(ctx, page.data(), pageNo)) continue;
            if (!ctx.bDeferDamaged && ctx.bCensusPartial) CHeaderCensus::NoteAnswerMissed(filePath);
            if (ctx.bDeferDamaged) {
                ctx.deferred.push_back(pageNo);
            } else if (!DecodeDamagedPage(ctx, page.data(), pageNo, true, decoded)) {
                table->NotePageNotData();
            }
            if (IsStopRequested()) {
                ctx.writer.Close();  // what was decoded stays in the file
                return false;
            }
            continue;
        }
        const uint32_t owner = LoadU32(page.data() + page::kObjectId);
        // A data page whose header names another page was written in the wrong place.
        bool foreign = !HeaderNamesPage(page.data(), pageNo);
        if (foreign) {
            // not this page, whoever's it is
        } else if (is2005 && table->GetAllocUnitId() != 0) {
            foreign = !table->OwnsPageOfAllocUnit(LoadU16(page.data() + page::kIndexId2005Hi), owner);
        } else if (is2005) {
            // Without the table's allocation unit (a placeholder table, say), its pages agree
            // with the first data page met.
            if (!ownerFixed) {
                expectedOwner = owner;
                ownerFixed = true;
            }
            foreign = owner != expectedOwner;
        } else {
            // In a 2000 file the header names the owning object; a foreign page (a reused page
            // of a damaged file, say) is skipped without deciding anything for the others.
            foreign = owner != table->GetId();
        }
        if (foreign) {
            table->NotePageForeign();
            continue;
        }
        // A page that fails its checksum is decoded all the same (its records may well be
        // whole); its rows are counted so the report can flag them.
        const bool checksumFailed = CheckPage(page.data()) == EPageCheck::kFailed;
        const uint64_t decodedBefore = decoded;
        ctx.eDictionary = STContext::EDictionary::kUnread;
        const CPageDamage damage = DamageOf(ctx, page.data(), pageNo, false);
        if ((!damage.IsEmpty() || IsSlotArrayDamaged(page.data(), damage)) && ctx.bDeferDamaged) {
            ctx.deferred.push_back(pageNo);
            continue;
        } else if (!damage.IsEmpty() || IsSlotArrayDamaged(page.data(), damage)) {
            if (ctx.bCensusPartial) CHeaderCensus::NoteAnswerMissed(filePath);
            if (!DecodeDamagedPage(ctx, page.data(), pageNo, false, decoded)) table->NotePageNotData();
        } else {
            table->NotePageDecoded();
            if (!DecodeSlots(ctx, page.data(), decoded)) {
                ctx.writer.Close();  // what was decoded stays in the file
                return false;
            }
        }
        if (IsStopRequested()) {
            ctx.writer.Close();
            return false;
        }
        if (checksumFailed) table->NoteChecksumFailedPage(decoded - decodedBefore);
    }
    if (!DecodeDeferredPages(ctx, decoded)) {
        ctx.writer.Close();
        return false;
    }
    table->SetRecords(decoded);
    // A store that could not be written ends the run: its rows are not all there.
    return ctx.writer.Close();
}

bool CDataPageParser::DecodeSlots(STContext& ctx, const uint8_t* page, uint64_t& decoded) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    for (uint32_t i = 0; i < slots; ++i) {
        if (IsStopRequested()) return false;
        if (2 * (i + 1) > ctx.nPageSize) break;
        const uint16_t offset = LoadU16(page + page::SlotEntryPos(i));
        if (!page::IsValidRecordOffset(offset)) {
            // A zero offset is a slot freed by a delete; any other is a damaged slot.
            if (offset != 0) ctx.pTable->NoteRecordRejected();
            continue;
        }
        DecodeCounted(ctx, page, offset, decoded);
    }
    return true;
}

void CDataPageParser::DecodeCounted(STContext& ctx, const uint8_t* page, uint16_t offset, uint64_t& decoded) {
    ctx.nRow = decoded;
    if (DecodeRecord(ctx, page, offset)) {
        ++decoded;
        if (ctx.bDeferDamaged) NoteRowHash(ctx, page, offset);
        if (ctx.pTable->GetObjType() == u"U ") CPregressStatus::SetRecordsCount(CPregressStatus::GetRecordsCount() + 1);
    } else if (record::RecordType(page[offset]) == record::kPrimaryRecord && !IsStopRequested() &&
               !ctx.bRecordHit) {
        ctx.pTable->NoteRecordRejected();
    }
    ctx.bLastRecordHit = ctx.bRecordHit;
    ctx.bRecordHit = false;
}

bool CDataPageParser::MayHoldDamagedPages(STContext& ctx, const CPageList& pages) {
    if (!ctx.pCensus) return false;
    for (uint16_t file : ctx.reader.GetFileIds())
        if (ctx.pCensus->HasStripes(file)) return true;
    ctx.bCensusPartial = false;
    for (size_t p = 0; p < pages.GetSize(); ++p) {
        const STPageId id = pages.GetAt(p);
        STPageHeaderFields fields;
        if (id.IsNull()) continue;
        bool inside = false;
        if (!ctx.pCensus->GetKnownFields(id, &fields, &inside)) {
            ctx.bCensusPartial = ctx.bCensusPartial || inside;
            continue;
        }
        if (!page::IsKnownPageKind(fields.nHeaderWord)) return true;
    }
    return false;
}

void CDataPageParser::NoteRowHash(STContext& ctx, const uint8_t* page, uint16_t offset) {
    // The shapes of the rows read so far tell the damaged pages' records where the catalog's
    // layout may not (a damaged catalog, columns added or dropped).
    const uint8_t status = page[offset];
    if (record::RecordType(status) == record::kPrimaryRecord && (status & record::kHasNullBitmap)) {
        const uint32_t fixedEnd = LoadU16(page + offset + record::kFixedEnd);
        if (offset + fixedEnd + 2 <= page::kPageSize) {
            Layout(ctx);
            ctx.pLayout->fixedEnds.insert(int32_t(fixedEnd));
            ctx.pLayout->columnCounts.insert(LoadU16(page + offset + fixedEnd));
        }
    }
    // Beyond this many rows the table is not held in memory: old copies are then looked for
    // among its first rows only.
    constexpr size_t kMaxRowHashes = size_t(1) << 24;
    const uint32_t length = RecordCoveredLength(page, offset);
    if (length > 0 && ctx.rowHashes.size() < kMaxRowHashes) ctx.rowHashes.push_back(RecordBytesHash(page + offset, length));
}

bool CDataPageParser::DecodeDeferredPages(STContext& ctx, uint64_t& decoded) {
    if (ctx.deferred.empty()) return true;
    std::vector<uint8_t> page(page::kPageSize);
    // First the rows their readable slots vouch for, then every other record they hold.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            std::sort(ctx.rowHashes.begin(), ctx.rowHashes.end());
            ctx.bDeferDamaged = false;  // the rows of the second pass are checked, not added
        }
        for (const STPageId pageNo : ctx.deferred) {
            if (IsStopRequested()) return false;
            if (!ctx.reader.ReadPage(pageNo, page.data())) {
                if (pass == 1) ctx.pTable->NotePageUnreadable();
                continue;
            }
            const bool headerLost = !HeaderNamesPage(page.data(), pageNo);
            ctx.eDictionary = STContext::EDictionary::kUnread;
            if (pass == 0) {
                CollectVouchedRows(ctx, page.data(), pageNo, headerLost);
                continue;
            }
            if (pageNo == ctx.deferred.front()) LimitUnvouchedRows(ctx, decoded);
            const bool checksumFailed = !headerLost && CheckPage(page.data()) == EPageCheck::kFailed;
            const uint64_t before = decoded;
            if (!DecodeDamagedPage(ctx, page.data(), pageNo, headerLost, decoded)) ctx.pTable->NotePageNotData();
            if (checksumFailed) ctx.pTable->NoteChecksumFailedPage(decoded - before);
        }
    }
    return !IsStopRequested();
}

const uint8_t* CDataPageParser::PrepareDamagedPage(STContext& ctx, const uint8_t* page, STPageId pageNo,
                                                   bool headerLost, std::vector<uint8_t>& copy, CPageDamage& damage) {
    damage = DamageOf(ctx, page, pageNo, headerLost);
    copy.assign(page, page + page::kPageSize);
    if (damage.CanRestoreTornBits()) RepairTornBits(copy.data());
    ResolveTornStructures(copy.data(), damage, Layout(ctx));
    return copy.data();
}

void CDataPageParser::CollectVouchedRows(STContext& ctx, const uint8_t* page, STPageId pageNo, bool headerLost) {
    std::vector<uint8_t> repaired;
    CPageDamage damage;
    page = PrepareDamagedPage(ctx, page, pageNo, headerLost, repaired, damage);
    const STFoundRecords found = FindPageRecords(page, headerLost, damage, Layout(ctx));
    for (uint32_t i = 0; i < found.nVouched && i < found.offsets.size(); ++i) {
        NoteRowHash(ctx, page, found.offsets[i]);
        ++ctx.nVouchedDeferred;
    }
    for (size_t i = found.nVouched; i < found.offsets.size(); ++i) ctx.unvouchedPlaces.push_back(UnvouchedPlace(found, i));
    // A record the damage hit was a row all the same: it takes its place in the catalog's count.
    ctx.nVouchedDeferred += found.nHit;
}

uint32_t CDataPageParser::UnvouchedPlace(const STFoundRecords& found, size_t i) {
    // Records found by their shape come after every slot: they are the first left out.
    constexpr uint32_t kFoundByShape = 1u << 20;
    const size_t walked = found.offsets.size() - found.nFoundByShape;
    return i < walked ? static_cast<uint32_t>(i) : kFoundByShape + static_cast<uint32_t>(i - walked);
}

void CDataPageParser::LimitUnvouchedRows(STContext& ctx, uint64_t decoded) {
    const uint64_t catalog = ctx.pTable->GetCatalogRecords();
    const uint64_t sure = decoded + ctx.nVouchedDeferred;
    if (catalog == 0 || ctx.unvouchedPlaces.empty() || sure + ctx.unvouchedPlaces.size() <= catalog) return;
    const uint64_t room = catalog > sure ? catalog - sure : 0;
    std::sort(ctx.unvouchedPlaces.begin(), ctx.unvouchedPlaces.end());
    ctx.nFirstPlaceLeftOut = room < ctx.unvouchedPlaces.size() ? ctx.unvouchedPlaces[room] : UINT32_MAX;
}

const STRecordLayout& CDataPageParser::Layout(STContext& ctx) {
    if (!ctx.pLayout) {
        ctx.pLayout = std::make_unique<STRecordLayout>();
        LearnRecordLayout(*ctx.pTable, ctx.pLayout.get());
    }
    return *ctx.pLayout;
}

CPageDamage CDataPageParser::DamageOf(STContext& ctx, const uint8_t* page, STPageId pageNo, bool headerLost) {
    if (!ctx.pCensus) return CPageDamage();
    if (!ctx.bAnyStripes) {
        ctx.bAnyStripes = false;
        for (uint16_t file : ctx.reader.GetFileIds()) ctx.bAnyStripes = *ctx.bAnyStripes || ctx.pCensus->HasStripes(file);
    }
    if (!*ctx.bAnyStripes && !headerLost) return CPageDamage();
    return CPageDamage(*ctx.bAnyStripes ? ctx.pCensus->GetStripesOf(pageNo) : std::vector<STStripe>{}, pageNo, page,
                       headerLost);
}

bool CDataPageParser::DecodeDamagedPage(STContext& ctx, const uint8_t* page, STPageId pageNo, bool headerLost,
                                        uint64_t& decoded) {
    std::vector<uint8_t> repaired;
    CPageDamage damage;
    page = PrepareDamagedPage(ctx, page, pageNo, headerLost, repaired, damage);
    const STFoundRecords found = FindPageRecords(page, headerLost, damage, Layout(ctx));
    if (headerLost && found.offsets.empty() && found.nHit == 0) return false;
    ctx.pTable->NotePageDecoded();
    ctx.pTable->NotePagePartlyDamaged();
    for (uint32_t i = 0; i < found.nHit; ++i) ctx.pTable->NoteRecordHit();
    ctx.pDamage = &damage;
    ctx.currentPage = pageNo;
    // Per record: decoded (or left out as an old copy), or hit; the slot entries the damage took
    // lie between the records the walk found.
    std::vector<bool> hit(found.offsets.size(), false);
    for (size_t i = 0; i < found.offsets.size(); ++i) {
        if (IsStopRequested()) break;
        const uint16_t offset = found.offsets[i];
        if (i >= found.nVouched && IsOldCopy(ctx, page, offset)) {
            ctx.pTable->NoteOldCopyLeftOut();
            continue;
        }
        if (i >= found.nVouched && UnvouchedPlace(found, i) >= ctx.nFirstPlaceLeftOut) {
            ctx.pTable->NotePastCatalogCount();
            continue;
        }
        DecodeCounted(ctx, page, offset, decoded);
        hit[i] = ctx.bLastRecordHit;
    }
    if (ctx.pTable->GetObjType() != u"U ") NoteObjectsBesideLostRows(ctx, page, found, hit);
    ctx.pDamage = nullptr;
    return true;
}

void CDataPageParser::NoteObjectsBesideLostRows(STContext& ctx, const uint8_t* page, const STFoundRecords& found,
                                                const std::vector<bool>& hit) {
    // A catalog row keyed by object id lies, in slot order, between the rows beside it: their
    // first columns (the fixed part's first four bytes) name the objects it may have described.
    const auto objectOf = [&](size_t i) { return LoadU32(page + found.offsets[i] + record::kFixedStart); };
    const auto besides = [&](size_t at) {
        for (size_t i = at; i-- > 0;)
            if (!hit[i]) {
                ctx.pTable->NoteObjectBesideLostRow(objectOf(i));
                break;
            }
        for (size_t i = at; i < found.nVouched; ++i)
            if (!hit[i]) {
                ctx.pTable->NoteObjectBesideLostRow(objectOf(i));
                break;
            }
    };
    for (uint32_t before : found.hitBefore) besides(before);
    for (size_t i = 0; i < hit.size(); ++i)
        if (hit[i]) besides(i);
}

bool CDataPageParser::IsInUse(STContext& ctx, const uint8_t* page, STPageId pageNo) {
    if (!ctx.pfs) ctx.pfs = std::make_unique<CPfsMap>(ctx.reader);
    if (ctx.pfs->IsKnownAllocated(pageNo)) return true;
    if (!ctx.pfs->IsAllocated(pageNo)) return false;
    // The page's PFS byte is unknown: a stripe took it, or the PFS page itself. A stripe that hit
    // this page's header too would otherwise drop every record beside it (a whole catalog page,
    // say); a page the server never used is zero but for the stripe's bytes.
    const CPageDamage damage = DamageOf(ctx, page, pageNo, true);
    if (damage.IsEmpty()) return false;
    for (uint32_t i = page::kHeaderSize; i < page::kPageSize; ++i)
        if (page[i] != 0 && !damage.Overlaps(i, i + 1)) return true;
    return false;
}

bool CDataPageParser::IsOldCopy(STContext& ctx, const uint8_t* page, uint16_t offset) {
    if (ctx.rowHashes.empty()) return false;
    const uint32_t length = RecordCoveredLength(page, offset);
    return length > 0 && std::binary_search(ctx.rowHashes.begin(), ctx.rowHashes.end(), RecordBytesHash(page + offset, length));
}

bool CDataPageParser::OnDamage(STContext& ctx, const CSqlColumn& column, uint32_t from, uint32_t to) {
    if (!ctx.pDamage || !ctx.pDamage->Overlaps(from, to)) return false;
    ctx.writer.AppendNull();
    if (ctx.bNoteDamage) {
        STDamagedValue damaged;
        damaged.nRow = ctx.nRow;
        damaged.nColumnId = column.GetColId();
        damaged.strColumn = column.GetColName();
        damaged.strWhat = ctx.pDamage->Describe(ctx.currentPage, from, to);
        ctx.pTable->NoteDamagedValue(std::move(damaged));
    }
    return true;
}

bool CDataPageParser::DecodeRecord(STContext& ctx, const uint8_t* page, uint16_t offset) {
    const uint32_t ps = ctx.nPageSize;
    if (!ctx.pTable || IsStopRequested() || offset + 4u >= ps || offset < page::kHeaderSize) return false;
    if (!ctx.bWriterOpened) {
        ctx.bWriterOpened = true;
        ctx.writer.Open(ctx.strStorePath);
    }
    if (!ctx.writer.IsOpen()) return false;

    const uint8_t* rec = page + offset;
    if (cd::IsCdRecord(rec[0])) return DecodeCdRecord(ctx, page, offset);
    const uint8_t statusA = rec[record::kStatusA];
    const uint8_t type = record::RecordType(statusA);
    // A ghost is a deleted row; a forwarding stub only points at a row decoded on its own page.
    if ((type == record::kGhostDataRecord && !ctx.bAcceptGhosts) || type == record::kForwardingStub) return false;

    STRecordShape shape;
    shape.nFixedEnd = LoadI16(rec + record::kFixedEnd);
    if (shape.nFixedEnd <= 0 || offset + shape.nFixedEnd + 2u >= ps) return false;
    shape.nColumns = LoadI16(rec + shape.nFixedEnd);
    if (shape.nColumns <= 0 || offset + uint32_t(shape.nColumns) >= ps) return false;
    shape.nBitmapBytes = (shape.nColumns + 7) / 8;
    if (offset + shape.nFixedEnd + shape.nBitmapBytes + 4u >= ps) return false;
    shape.pNullBitmap = rec + shape.nFixedEnd + 2;
    // Without the variable-columns bit there is no count and no offset array.
    shape.nVariable = (statusA & record::kHasVariableColumns)
                          ? LoadU16(rec + shape.nFixedEnd + 2 + shape.nBitmapBytes)
                          : 0;

    // A record whose own structure lies on damaged bytes cannot be read: its values would be
    // taken from wrong places.
    if (ctx.pDamage) {
        const uint32_t structureEnd = uint32_t(shape.nFixedEnd) + 2 + uint32_t(shape.nBitmapBytes) +
                                      ((statusA & record::kHasVariableColumns) ? 2 + 2 * uint32_t(shape.nVariable) : 0);
        // A catalog row is taken whole or not at all: a NULL in it would read as a name, a type
        // or a place the catalog never had.
        const bool catalogRow = ctx.pTable->GetObjType() != u"U ";
        const uint32_t end = catalogRow ? offset + std::max(structureEnd, RecordCoveredLength(page, offset)) : 0;
        if (ctx.pDamage->Overlaps(offset, offset + record::kFixedStart) ||
            ctx.pDamage->Overlaps(offset + uint32_t(shape.nFixedEnd), offset + structureEnd) ||
            (catalogRow && ctx.pDamage->Overlaps(offset, end))) {
            ctx.pTable->NoteRecordHit();
            ctx.bRecordHit = true;
            return false;
        }
    }
    const bool sparse = FindSparseVector(ctx, rec, offset, shape);
    for (const CSqlColumn* col = ctx.pTable->m_pColumnList->m_pHead; col; col = col->m_pNext) {
        if (IsStopRequested()) return false;
        if (col->IsSparse() || col->IsColumnSet())
            AppendSparseValue(ctx, *col, sparse);
        else
            AppendColumn(ctx, *col, rec, offset, shape);
    }
    return true;
}

bool CDataPageParser::FindSparseVector(STContext& ctx, const uint8_t* rec, uint32_t offset, const STRecordShape& shape) {
    if (ctx.nLastPlacedVariable < 0) {
        // Once per table: the variable-length columns with places of their own come first; a
        // sparse vector is the row's variable-length value after them.
        ctx.nLastPlacedVariable = 0;
        ctx.bHasSparse = false;
        for (const CSqlColumn* c = ctx.pTable->m_pColumnList->m_pHead; c; c = c->m_pNext) {
            if (c->IsSparse()) ctx.bHasSparse = true;
            if (!c->IsSparse() && !c->IsColumnSet() && c->GetXOffset() < 0)
                ctx.nLastPlacedVariable = std::max<int32_t>(ctx.nLastPlacedVariable, -c->GetXOffset());
        }
    }
    ctx.bSparseDamaged = false;
    const int32_t k = shape.nVariable;
    if (!ctx.bHasSparse || k <= ctx.nLastPlacedVariable) return false;  // no sparse value in the row
    int32_t start = 0, length = 0;
    bool complex = false;
    const bool found = VariableSpan(rec, offset, ctx.nPageSize, shape, k, &start, &length, &complex) && complex &&
                       start > 0 && length > 0 && offset + uint32_t(start + length) <= ctx.nPageSize &&
                       ctx.sparse.Parse(rec + start, size_t(length));
    ctx.bSparseDamaged = !found;
    return found;
}

void CDataPageParser::AppendSparseValue(STContext& ctx, const CSqlColumn& column, bool hasVector) {
    const uint8_t* value = nullptr;
    uint32_t size = 0;
    if (column.IsColumnSet()) {
        ctx.writer.AppendNull();  // the xml view of the sparse values: no record holds it
    } else if (hasVector && ctx.sparse.Find(column.GetColId(), &value, &size)) {
        ctx.writer.AppendValue(value, size);
    } else if (ctx.bSparseDamaged) {
        ctx.writer.AppendNull();
        ctx.pTable->NoteUnreadableValue();
    } else {
        ctx.writer.AppendNull();
    }
}

void CDataPageParser::AppendColumn(STContext& ctx, const CSqlColumn& column, const uint8_t* rec,
                                   uint32_t offset, const STRecordShape& shape) {
    const int32_t ps = static_cast<int32_t>(ctx.nPageSize);
    int32_t x = column.GetXOffset();
    if (x > shape.nFixedEnd) x &= 0xFF;
    int32_t length = column.GetLength();
    const int32_t order = column.GetColOrder();
    const bool present = order >= 1 && order <= shape.nColumns &&
                         (shape.pNullBitmap[(order - 1) / 8] & (1u << ((order - 1) % 8))) == 0;
    if (!present) length = 0;

    int32_t start = x;
    bool offRow = false;
    if (x < 0) {
        const int32_t k = -x;
        if (length == 0) {
            ctx.writer.AppendNull();
            return;
        }
        // The server leaves trailing empty variable-length values out of the offset array
        // (a row whose every such value is empty has no array at all); the null bitmap still
        // says they are present, so they are empty strings, not NULL.
        if (k > shape.nVariable) {
            AppendVariableValue(ctx, column, nullptr, 0);
            return;
        }
        if (!VariableSpan(rec, offset, ctx.nPageSize, shape, k, &start, &length, &offRow)) {
            ctx.writer.AppendNull();
            return;
        }
        // Under columns inferred from the records a text pointer (the one complex value of its
        // size: off-row links take 24 bytes and more) is kept as its 16 bytes, since no type
        // says what it leads to.
        if (offRow && ctx.pTable->AreColumnsInferred() && length == int32_t(record::kTextPointerSize)) offRow = false;
        // A present variable-length value of no bytes is an empty string, not NULL.
        if (length == 0 && start > 0 && static_cast<int32_t>(offset) + start < ps) {
            AppendVariableValue(ctx, column, nullptr, 0);
            return;
        }
    }
    if (static_cast<int32_t>(offset) + start + length >= ps || length <= 0 || start <= 0) {
        ctx.writer.AppendNull();
        return;
    }
    const uint8_t* value = rec + start;
    if (OnDamage(ctx, column, offset + uint32_t(start), offset + uint32_t(start + length))) return;
    if (IsLongValueType(column.GetDataType())) {
        if (static_cast<uint32_t>(length) < record::kTextPointerSize) {
            ctx.writer.AppendNull();
            return;
        }
        AppendLongValue(ctx, column, value);
    } else if (offRow) {
        AppendOffRowValue(ctx, column, value, static_cast<uint32_t>(length));
    } else if (x < 0) {
        AppendVariableValue(ctx, column, value, static_cast<size_t>(length));
    } else {
        ctx.writer.AppendValue(value, static_cast<size_t>(length));
    }
}

void CDataPageParser::AppendVariableValue(STContext& ctx, const CSqlColumn& column, const uint8_t* value, size_t size) {
    // A decimal among the variable-length columns is in the vardecimal form (vardecimal storage):
    // it goes to the record store as the decimal an uncompressed record holds, or as NULL, named,
    // when its bytes do not decode.
    const uint8_t type = column.GetDataType();
    if (type != xtype::kDecimal && type != xtype::kNumeric) {
        ctx.writer.AppendValue(value, size);
        return;
    }
    uint8_t decimal[kMaxDecimalSize];
    const uint32_t width = column.GetLength() > 0 ? uint32_t(column.GetLength()) : 0;
    if (width <= sizeof(decimal) && ExpandVardecimal(value, size, column.GetScale(), width, decimal)) {
        ctx.writer.AppendValue(decimal, width);
    } else {
        ctx.writer.AppendNull();
        ctx.pTable->NoteUnreadableValue();
    }
}

// The values of a CD record go where a record of the fixed/variable format puts its own. The
// reader gives one value per column of the table's list, in its order.
class CDataPageParser::CCdSink : public ICdValueSink {
public:
    CCdSink(CDataPageParser& parser, STContext& ctx)
        : m_parser(parser), m_ctx(ctx), m_pColumn(ctx.pTable->m_pColumnList->m_pHead) {}
    void Null() override {
        m_ctx.writer.AppendNull();
        Next();
    }
    void Value(const uint8_t* bytes, size_t size) override {
        m_ctx.writer.AppendValue(bytes, size);
        Next();
    }
    void TextPointer(const uint8_t* pointer) override {
        if (m_pColumn) m_parser.AppendLongValue(m_ctx, *m_pColumn, pointer);
        else m_ctx.writer.AppendNull();
        Next();
    }
    void OffRow(const uint8_t* value, uint32_t size) override {
        if (m_pColumn) m_parser.AppendOffRowValue(m_ctx, *m_pColumn, value, size);
        else m_ctx.writer.AppendNull();
        Next();
    }
    void Undecodable() override {
        m_ctx.writer.AppendNull();
        m_ctx.pTable->NoteUnreadableValue();
        Next();
    }

private:
    void Next() {
        if (m_pColumn) m_pColumn = m_pColumn->m_pNext;
    }
    CDataPageParser& m_parser;
    STContext& m_ctx;
    const CSqlColumn* m_pColumn;
};

bool CDataPageParser::DecodeCdRecord(STContext& ctx, const uint8_t* page, uint16_t offset) {
    using EDictionary = STContext::EDictionary;
    if (ctx.eDictionary == EDictionary::kUnread) {
        // A page whose header promises a dictionary it does not hold gives no rows: its
        // prefix-coded values would read as other values.
        if ((page[ci::kPageTypeFlags] & ci::kPageHasCi) == 0)
            ctx.eDictionary = EDictionary::kNone;
        else
            ctx.eDictionary = ctx.dictionary.Parse(page, ctx.nPageSize) ? EDictionary::kRead : EDictionary::kDamaged;
    }
    if (ctx.eDictionary == EDictionary::kDamaged) return false;
    const CPageDictionary* dictionary = ctx.eDictionary == EDictionary::kRead ? &ctx.dictionary : nullptr;
    CCdSink sink(*this, ctx);
    return ctx.cdReader.Decode(*ctx.pTable, page + offset, ctx.nPageSize - offset, dictionary, ctx.bAcceptGhosts,
                               sink) == CCompressedRowReader::EResult::kRow;
}

bool CDataPageParser::OpenLongValues(STContext& ctx) {
    if (!ctx.bLongValuesTried) {
        ctx.bLongValuesTried = true;
        // Registered before the open, so that even a file left half-created goes with the table.
        ctx.pTable->AddLongValueFile(ctx.writer.GetLongValuePath());
        ctx.writer.OpenLongValues();
    }
    return ctx.writer.LongValues().IsOpen();
}

CLongValueReader& CDataPageParser::LongValueReader(STContext& ctx) {
    if (!ctx.pLongValues) {
        STLobOwner owner;
        owner.b2005 = IsFormat2005();
        owner.nObjectId = ctx.pTable->GetId();
        owner.units = ctx.pTable->GetLongValueUnits();
        ctx.pLongValues = std::make_unique<CLongValueReader>(ctx.reader, std::move(owner), ctx.pCensus);
    }
    return *ctx.pLongValues;
}

void CDataPageParser::NoteLostPiece(STContext& ctx, const CSqlColumn& column, const STLobOutcome& outcome,
                                    bool partWritten) {
    if (outcome.bWhole || outcome.bStopped || !ctx.bNoteDamage) return;
    STDamagedValue damaged;
    damaged.nRow = ctx.nRow;
    damaged.nColumnId = column.GetColId();
    damaged.strColumn = column.GetColName();
    damaged.strWhat = outcome.strLost;
    damaged.nKept = partWritten ? outcome.nKept : 0;
    damaged.nExpected = outcome.nExpected;
    ctx.pTable->NoteDamagedValue(std::move(damaged));
}

void CDataPageParser::AppendLongValue(STContext& ctx, const CSqlColumn& column, const uint8_t* pointer) {
    // A root holding the data itself gives its bytes in the entry; a root that links to other
    // fragments gives the value in link order in the long-value file. A value that lost a piece
    // is NULL, or the part before that piece when partial values are kept.
    CLongValueReader& reader = LongValueReader(ctx);
    bool inRow = false;
    STLobOutcome outcome;
    if (!reader.LocateRoot(pointer, &inRow, &outcome)) {
        ctx.writer.AppendNull();
        NoteLostPiece(ctx, column, outcome, false);
        return;
    }
    const bool partial = IsKeepingPartialValues();
    if (inRow) {
        CLobSink memory;
        outcome = reader.ReadRoot(memory);
        // An empty value keeps its empty-value mark: it is not NULL.
        const bool write = outcome.bWhole || (partial && outcome.nKept > 0);
        if (write)
            ctx.writer.AppendValue(memory.Bytes().data(), memory.Bytes().size());
        else
            ctx.writer.AppendNull();
        NoteLostPiece(ctx, column, outcome, write);
        return;
    }
    if (!OpenLongValues(ctx)) {
        ctx.writer.AppendNull();
        return;
    }
    CLobSink sink(&ctx.writer.LongValues());
    outcome = reader.ReadRoot(sink);
    const bool write = outcome.bWhole || (partial && outcome.nKept > 0);
    if (write)
        ctx.writer.AppendLocation(sink.Location());
    else
        ctx.writer.AppendNull();
    NoteLostPiece(ctx, column, outcome, write);
}

bool CDataPageParser::ReadDataPage(STContext& ctx, const CPageList& pages, size_t p, uint8_t* page) {
    const STPageId pageNo = pages.GetAt(p);
    const bool held = pageNo.nFile == ctx.dataRunFirst.nFile && pageNo.nPage >= ctx.dataRunFirst.nPage &&
                      pageNo.nPage - ctx.dataRunFirst.nPage < ctx.nDataRunPages;
    if (!held) {
        // Read this page and those after it that the list names next, up to a run's length.
        uint32_t run = 1;
        while (run < STContext::kDataRunPages && p + run < pages.GetSize() && pages.GetAt(p + run) == pageNo.Plus(run) &&
               ctx.reader.PageInside(pageNo.Plus(run)))
            ++run;
        ctx.dataRun.resize(size_t(STContext::kDataRunPages) * page::kPageSize);
        ctx.dataRunFirst = pageNo;
        ctx.nDataRunPages = ctx.reader.ReadRun(pageNo, run, ctx.dataRun.data());
        if (ctx.nDataRunPages == 0) return ctx.reader.ReadPage(pageNo, page);
    }
    std::copy_n(ctx.dataRun.data() + size_t(pageNo.nPage - ctx.dataRunFirst.nPage) * page::kPageSize, page::kPageSize,
                page);
    // Torn bits named by a header that is not the page's own would put wrong bits in place.
    if (HasTornBits(page) && HeaderNamesPage(page, pageNo)) return RestoreTornBits(page);
    return true;
}

void CDataPageParser::AppendOffRowValue(STContext& ctx, const CSqlColumn& column, const uint8_t* value,
                                        uint32_t length) {
    // Without a long-value file no links are followed, and the entry still stands for a value:
    // one whose bytes cannot be read, as every reader takes a location past the file's end.
    if (!OpenLongValues(ctx)) {
        ctx.writer.AppendLocation({store::kNoOffset, 0});
        return;
    }
    CLobSink sink(&ctx.writer.LongValues());
    const STLobOutcome outcome = LongValueReader(ctx).ReadOffRow(value, length, sink);
    const bool write = outcome.bWhole || outcome.bStopped || (IsKeepingPartialValues() && outcome.nKept > 0);
    if (write)
        ctx.writer.AppendLocation(sink.Location());
    else
        ctx.writer.AppendNull();
    NoteLostPiece(ctx, column, outcome, write);
}
