#include "records/DataPageParser.h"

#include <algorithm>
#include <memory>

#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "pages/ByteOrder.h"
#include "pages/TornBits.h"
#include "pages/PageChecksum.h"
#include "pages/PageReader.h"
#include "pages/PfsMap.h"
#include "records/CompressedRowReader.h"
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

// A long value's node, identified for cycle detection: file, page and slot.
uint64_t NodeKey(const uint8_t* pointer) {
    const STPageId id = LoadTextPointerPage(pointer);
    return (uint64_t(id.nFile) << 48) | (uint64_t(id.nPage) << 16) | LoadU16(pointer + record::kTextPointerSlot);
}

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
    // One page buffer per level of a long-value tree, reused by every value of the table.
    std::vector<std::vector<uint8_t>> lobPages;
    std::vector<uint64_t> lobPath;  // nodes on the path being read
    bool bLongValuesTried = false;  // the long-value file is opened once, with the first value
    // Text pages read lately, by page number modulo the slot count: the long values of
    // neighbouring rows share their text pages, and each value would read them again.
    static constexpr uint32_t kTextCacheSlots = 64;
    std::vector<uint8_t> textCache;
    std::vector<uint64_t> textCachePage;  // page keys; UINT64_MAX: slot empty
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

namespace {
uint8_t* LobPage(std::vector<std::vector<uint8_t>>& pages, int depth) {
    if (pages.size() <= static_cast<size_t>(depth)) pages.resize(depth + 1);
    if (pages[depth].empty()) pages[depth].resize(page::kPageSize);
    return pages[depth].data();
}

uint16_t FragmentType(const uint8_t* page, uint32_t r, uint32_t ps) {
    return r + 14 <= ps ? LoadU16(page + r + lob::kFragmentType) : 0;
}
}  // namespace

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
class CDataPageParser::CLobSink {
public:
    explicit CLobSink(CLongValueAppender* file) : m_pFile(file), m_nStart(file->GetOffset()) {}
    CLobSink() = default;
    void Append(const uint8_t* bytes, size_t n) {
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
    table->ResetPageCounts();
    ctx.nPageSize = static_cast<uint32_t>(m_nPageSize);
    if (!ctx.reader.Open(filePath)) return false;

    const bool is2005 = IsFormat2005();  // 2008 and later included
    bool ownerFixed = false;
    uint32_t expectedOwner = 0;
    uint64_t decoded = 0;
    const bool isUserTable = table->GetObjType() == u"U ";
    std::vector<uint8_t> page(page::kPageSize);
    const CPageList& pages = table->GetPageList();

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
        if (LoadU16(page.data() + page::kHeaderWord) != page::kDataPage) {
            // Index, text and allocation pages belong in the list; a page of no known kind
            // was zeroed or overwritten.
            // Pages of an allocated extent that the server never used are zero as well: only
            // a PFS byte that marks the page in use makes it a lost one.
            if (!page::IsKnownPageKind(LoadU16(page.data() + page::kHeaderWord))) {
                if (!ctx.pfs) ctx.pfs = std::make_unique<CPfsMap>(ctx.reader);
                if (ctx.pfs->IsKnownAllocated(pageNo)) table->NotePageNotData();
            }
            continue;
        }
        const uint32_t owner = LoadU32(page.data() + page::kObjectId);
        bool foreign = false;
        if (is2005 && table->GetAllocUnitId() != 0) {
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
        table->NotePageDecoded();
        const uint64_t decodedBefore = decoded;
        ctx.eDictionary = STContext::EDictionary::kUnread;
        const uint32_t slots = LoadU16(page.data() + page::kSlotCount);
        for (uint32_t i = 0; i < slots; ++i) {
            if (IsStopRequested()) {
                ctx.writer.Close();  // what was decoded stays in the file
                return false;
            }
            if (2 * (i + 1) > ctx.nPageSize) break;
            const uint16_t offset = LoadU16(page.data() + page::SlotEntryPos(i));
            if (!page::IsValidRecordOffset(offset)) {
                // A zero offset is a slot freed by a delete; any other is a damaged slot.
                if (offset != 0) table->NoteRecordRejected();
                continue;
            }
            if (DecodeRecord(ctx, page.data(), offset)) {
                ++decoded;
                if (isUserTable) CPregressStatus::SetRecordsCount(CPregressStatus::GetRecordsCount() + 1);
            } else if (record::RecordType(page[offset]) == record::kPrimaryRecord && !IsStopRequested()) {
                table->NoteRecordRejected();
            }
        }
        if (checksumFailed) table->NoteChecksumFailedPage(decoded - decodedBefore);
    }
    table->SetRecords(decoded);
    // A store that could not be written ends the run: its rows are not all there.
    return ctx.writer.Close();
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
    if (IsLongValueType(column.GetDataType())) {
        if (static_cast<uint32_t>(length) < record::kTextPointerSize) {
            ctx.writer.AppendNull();
            return;
        }
        AppendLongValue(ctx, value);
    } else if (offRow) {
        AppendOffRowValue(ctx, value, static_cast<uint32_t>(length));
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

// The values of a CD record go where a record of the fixed/variable format puts its own.
class CDataPageParser::CCdSink : public ICdValueSink {
public:
    CCdSink(CDataPageParser& parser, STContext& ctx) : m_parser(parser), m_ctx(ctx) {}
    void Null() override { m_ctx.writer.AppendNull(); }
    void Value(const uint8_t* bytes, size_t size) override { m_ctx.writer.AppendValue(bytes, size); }
    void TextPointer(const uint8_t* pointer) override { m_parser.AppendLongValue(m_ctx, pointer); }
    void OffRow(const uint8_t* value, uint32_t size) override { m_parser.AppendOffRowValue(m_ctx, value, size); }
    void Undecodable() override {
        m_ctx.writer.AppendNull();
        m_ctx.pTable->NoteUnreadableValue();
    }

private:
    CDataPageParser& m_parser;
    STContext& m_ctx;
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

void CDataPageParser::AppendLongValue(STContext& ctx, const uint8_t* pointer) {
    // A node holding the data itself gives its bytes in the entry; a node that links to other
    // fragments gives the whole value in link order in the long-value file. The root's page is
    // read once: to learn which of the two it is, and then to read it.
    ctx.lobPath.clear();
    uint8_t* page = LobPage(ctx.lobPages, 0);
    uint32_t r = 0;
    if (!LocateFragment(ctx, pointer, page, &r)) {
        ctx.writer.AppendNull();
        return;
    }
    const uint64_t key = NodeKey(pointer);
    const uint16_t type = FragmentType(page, r, ctx.nPageSize);
    if (type == lob::kSmallRoot || type == lob::kDataFragment) {
        CLobSink memory;
        // An empty value keeps its empty-value mark: it is not NULL.
        if (ReadFragment(ctx, key, page, r, memory, 0))
            ctx.writer.AppendValue(memory.Bytes().data(), memory.Bytes().size());
        else
            ctx.writer.AppendNull();
        return;
    }
    if ((type != lob::kInternalNode && type != lob::kLargeRoot2000 && type != lob::kLargeRoot2005) ||
        !OpenLongValues(ctx)) {
        ctx.writer.AppendNull();
        return;
    }
    CLobSink sink(&ctx.writer.LongValues());
    if (ReadFragment(ctx, key, page, r, sink, 0))
        ctx.writer.AppendLocation(sink.Location());
    else
        ctx.writer.AppendNull();
}

bool CDataPageParser::ReadTextPage(STContext& ctx, STPageId pageNo, uint8_t* page) {
    if (!ctx.reader.PageInside(pageNo)) return false;
    if (ctx.textCache.empty()) {
        ctx.textCache.resize(size_t(STContext::kTextCacheSlots) * page::kPageSize);
        ctx.textCachePage.assign(STContext::kTextCacheSlots, UINT64_MAX);
    }
    const uint32_t slot = pageNo.nPage % STContext::kTextCacheSlots;
    uint8_t* cached = ctx.textCache.data() + size_t(slot) * page::kPageSize;
    if (ctx.textCachePage[slot] != pageNo.GetKey()) {
        // A page that cannot be read (or whose repair was stopped) is never kept.
        ctx.textCachePage[slot] = UINT64_MAX;
        if (!ctx.reader.ReadPage(pageNo, cached)) return false;
        ctx.textCachePage[slot] = pageNo.GetKey();
    }
    std::copy_n(cached, page::kPageSize, page);
    return true;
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
    if (HasTornBits(page)) return RestoreTornBits(page);
    return true;
}

bool CDataPageParser::LocateFragment(STContext& ctx, const uint8_t* pointer, uint8_t* page, uint32_t* r) {
    const uint16_t slot = LoadU16(pointer + record::kTextPointerSlot);
    if (!ReadTextPage(ctx, LoadTextPointerPage(pointer), page)) return false;
    const uint16_t word = LoadU16(page + page::kHeaderWord);
    if (word != page::kTextMixPage && word != page::kTextTreePage) return false;
    // A slot whose entry would lie in the header or past the page end has no record.
    const uint32_t slotPos = page::SlotEntryPos(slot);
    *r = (slot < page::kPageSize / 2 && slotPos >= page::kHeaderSize) ? LoadU16(page + slotPos) : 0;
    return *r != 0 && *r <= ctx.nPageSize;
}

void CDataPageParser::AppendOffRowValue(STContext& ctx, const uint8_t* value, uint32_t length) {
    // Without a long-value file no links are followed, and the entry still stands for a value:
    // one whose bytes cannot be read, as every reader takes a location past the file's end.
    if (!OpenLongValues(ctx)) {
        ctx.writer.AppendLocation({store::kNoOffset, 0});
        return;
    }
    CLobSink sink(&ctx.writer.LongValues());
    for (uint32_t k = 1; record::kOffRowLinkSize * (k + 1) <= length; ++k) {
        if (IsStopRequested()) break;
        uint8_t pointer[record::kTextPointerSize] = {};
        std::copy_n(value + record::kOffRowLinkSize * k, record::kOffRowLinkSize, pointer + 4);
        ctx.lobPath.clear();
        ReadLobNode(ctx, pointer, sink, 0);
    }
    ctx.writer.AppendLocation(sink.Location());
}

bool CDataPageParser::ReadLobNode(STContext& ctx, const uint8_t* pointer, CLobSink& sink, int depth) {
    if (IsStopRequested() || depth >= kMaxLobDepth) return false;
    const uint64_t key = NodeKey(pointer);
    if (std::find(ctx.lobPath.begin(), ctx.lobPath.end(), key) != ctx.lobPath.end()) return false;
    uint8_t* page = LobPage(ctx.lobPages, depth);
    uint32_t r = 0;
    if (!LocateFragment(ctx, pointer, page, &r)) return false;
    return ReadFragment(ctx, key, page, r, sink, depth);
}

bool CDataPageParser::ReadFragment(STContext& ctx, uint64_t key, const uint8_t* page, uint32_t r,
                                   CLobSink& sink, int depth) {
    const uint32_t ps = ctx.nPageSize;
    const uint32_t recordLength = r + 4 <= ps ? LoadU16(page + r + lob::kLength) : 0;
    const uint16_t type = FragmentType(page, r, ps);
    int64_t dataLength = int64_t(recordLength) - lob::kDataFragmentData;
    uint32_t dataStart = lob::kDataFragmentData;
    if (type == lob::kSmallRoot) {
        dataStart = lob::kSmallRootData;
        dataLength = r + 16 <= ps ? LoadU16(page + r + lob::kSmallRootLength) : 0;
    }

    switch (type) {
        case lob::kSmallRoot:
        case lob::kDataFragment:
            // A small root of no data is an empty value ('' stored in a text column), provided
            // its record is long enough to be a small root at all: zeroed bytes are not one.
            if (type == lob::kSmallRoot && dataLength == 0) return recordLength >= dataStart && r + dataStart <= ps;
            if (dataLength < 1 || r + dataStart + dataLength > ps) return false;
            sink.Append(page + r + dataStart, static_cast<size_t>(dataLength));
            return true;
        case lob::kInternalNode:
        case lob::kLargeRoot2000:
        case lob::kLargeRoot2005: {
            const bool internal = type == lob::kInternalNode;
            const uint32_t links = r + 18 <= ps ? LoadU16(page + r + lob::kLinkCount) : 0;
            const uint32_t first = r + (internal ? lob::kInternalLinks : lob::kLargeRootLinks);
            const uint32_t size = internal ? lob::kInternalLinkSize : lob::kLargeRootLinkSize;
            ctx.lobPath.push_back(key);
            for (uint32_t j = 0; j < links; ++j) {
                if (IsStopRequested()) break;
                // Links past the page end would read as zero pointers, which name no value.
                if (first + size * (j + 1) > ps) break;
                uint8_t child[record::kTextPointerSize] = {};
                if (internal)
                    std::copy_n(page + first + size * j, size, child);
                else
                    std::copy_n(page + first + size * j, size, child + 4);
                ReadLobNode(ctx, child, sink, depth + 1);
            }
            ctx.lobPath.pop_back();
            return !IsStopRequested();
        }
        default:
            return false;
    }
}
