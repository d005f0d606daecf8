#include "export/TableKinds.h"

#include "catalog/ColumnTraits.h"
#include "export/ExportNames.h"
#include "export/ScriptText.h"
#include "platform/TextCodec.h"

namespace tarnwick::kinds {

namespace {

using ferrox::EGeneratedAlways;
using ferrox::EGraphColumn;

// The clause the server's CREATE TABLE gives the column, as SQL Server 2022 writes it.
const char16_t* GeneratedClause(EGeneratedAlways kind) {
    switch (kind) {
    case EGeneratedAlways::kRowStart: return u"GENERATED ALWAYS AS ROW START";
    case EGeneratedAlways::kRowEnd: return u"GENERATED ALWAYS AS ROW END";
    case EGeneratedAlways::kUserIdStart: return u"GENERATED ALWAYS AS SUSER_SID START";
    case EGeneratedAlways::kUserIdEnd: return u"GENERATED ALWAYS AS SUSER_SID END";
    case EGeneratedAlways::kUserNameStart: return u"GENERATED ALWAYS AS SUSER_SNAME START";
    case EGeneratedAlways::kUserNameEnd: return u"GENERATED ALWAYS AS SUSER_SNAME END";
    case EGeneratedAlways::kTransactionIdStart: return u"GENERATED ALWAYS AS TRANSACTION_ID START";
    case EGeneratedAlways::kTransactionIdEnd: return u"GENERATED ALWAYS AS TRANSACTION_ID END";
    case EGeneratedAlways::kSequenceNumberStart: return u"GENERATED ALWAYS AS SEQUENCE_NUMBER START";
    case EGeneratedAlways::kSequenceNumberEnd: return u"GENERATED ALWAYS AS SEQUENCE_NUMBER END";
    default: return u"";
    }
}

bool IsLedgerKind(EGeneratedAlways kind) {
    return kind >= EGeneratedAlways::kTransactionIdStart && kind <= EGeneratedAlways::kSequenceNumberEnd;
}

bool IsComputedGraphColumn(EGraphColumn g) {
    return g == EGraphColumn::kGraphIdComputed || g == EGraphColumn::kFromIdComputed || g == EGraphColumn::kToIdComputed;
}

std::u16string Bracketed(const CSqlColumn& c) { return u"[" + names::Bracket(c.GetColName()) + u"]"; }

struct STKind {
    const CSqlColumn* pRowStart = nullptr;
    const CSqlColumn* pRowEnd = nullptr;
    std::u16string strGenerated;  // "[a] (GENERATED ... , HIDDEN), [b] (...)" of every generated column
    bool bLedger = false;
    bool bGraph = false;
    bool bEdge = false;
    std::u16string strGraphStored;    // the stored graph columns
    std::u16string strGraphComputed;  // the pseudo columns the server computes
    std::u16string strDroppedLedger;  // ledger columns dropped since
};

void Append(std::u16string& list, const std::u16string& item) { list += (list.empty() ? u"" : u", ") + item; }

STKind KindOf(const CSqlTable& table) {
    STKind k;
    for (const CSqlColumn* c = table.m_pColumnList ? table.m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext) {
        const ferrox::STColumnTraits& t = c->GetTraits();
        if (t.eGeneratedAlways != EGeneratedAlways::kNone) {
            Append(k.strGenerated, Bracketed(*c) + u" (" + GeneratedClause(t.eGeneratedAlways) +
                                       (t.bHidden ? u" HIDDEN)" : u")"));
            if (t.eGeneratedAlways == EGeneratedAlways::kRowStart) k.pRowStart = c;
            if (t.eGeneratedAlways == EGeneratedAlways::kRowEnd) k.pRowEnd = c;
            k.bLedger = k.bLedger || IsLedgerKind(t.eGeneratedAlways);
        }
        if (t.bDroppedLedgerColumn) Append(k.strDroppedLedger, Bracketed(*c));
        if (t.eGraph != EGraphColumn::kNone) {
            k.bGraph = true;
            k.bEdge = k.bEdge || t.eGraph == EGraphColumn::kFromId || t.eGraph == EGraphColumn::kToId;
            Append(IsComputedGraphColumn(t.eGraph) ? k.strGraphComputed : k.strGraphStored, Bracketed(*c));
        }
    }
    return k;
}

}  // namespace

std::u16string KindComment(const CSqlTable& table) {
    const STKind k = KindOf(table);
    const std::u16string name = names::Qualified(&table, table.GetName());
    std::u16string text;
    if (!k.strGenerated.empty())
        text += script::CommentLine(name + u": its columns " + k.strGenerated +
                                    u" are made here as ordinary columns, so that the rows load with the values they "
                                    u"held (the server refuses values for GENERATED ALWAYS columns).");
    if (k.pRowStart && k.pRowEnd)
        text += script::CommentLine(u"To give it its system-time period again after the load: ALTER TABLE " + name +
                                    u" ADD PERIOD FOR SYSTEM_TIME (" + Bracketed(*k.pRowStart) + u", " +
                                    Bracketed(*k.pRowEnd) + u"); then ALTER TABLE " + name +
                                    u" SET (SYSTEM_VERSIONING = ON (HISTORY_TABLE = <its history table>)).");
    if (k.bLedger)
        text += script::CommentLine(name + u" was a ledger table: it is made here as an ordinary table, which no "
                                           u"ledger digest covers.");
    if (!k.strDroppedLedger.empty())
        text += script::CommentLine(name + u": its columns " + k.strDroppedLedger +
                                    u" were dropped from the ledger table, which keeps dropped columns with their values.");
    if (k.bGraph) {
        text += script::CommentLine(name + (k.bEdge ? u" was a graph edge table (AS EDGE)" : u" was a graph node table (AS NODE)") +
                                    u": it is made here as an ordinary table; its columns " + k.strGraphStored +
                                    u" hold the graph's ids as they were stored.");
        if (!k.strGraphComputed.empty())
            text += script::CommentLine(name + u": its columns " + k.strGraphComputed +
                                        u" are computed by the server from those and hold no stored value: they come "
                                        u"back empty.");
    }
    return text;
}

std::string NotRecreatedKind(const CSqlTable& table) {
    const STKind k = KindOf(table);
    const std::string name = ferrox::Utf16ToUtf8(names::Qualified(&table, table.GetName()));
    std::string parts;
    auto add = [&parts](const char* part) { parts += (parts.empty() ? "" : "; ") + std::string(part); };
    if (k.pRowStart || k.pRowEnd) add("its system-time period is not made again");
    else if (!k.strGenerated.empty()) add("its GENERATED ALWAYS columns are made as ordinary columns");
    if (k.bLedger) add("it is not made a ledger table again");
    if (k.bGraph) add(k.bEdge ? "it is not made a graph edge table again" : "it is not made a graph node table again");
    if (parts.empty()) return {};
    return name + ": " + parts + " (its stored columns are ordinary columns in Schema.sql, their values as they were)";
}

}  // namespace tarnwick::kinds
