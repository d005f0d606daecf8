// Source text of views, procedures, triggers, functions, defaults, rules and constraints,
// from syscomments of a SQL Server 2000 catalog.
#include <map>
#include <string>
#include <vector>

#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "catalog2000/CatalogField.h"
#include "catalog2000/SqlTableParser.h"
#include "catalog2000/SystemTableLayout2000.h"
#include "platform/TextCodec.h"

using namespace ferrox;
using namespace ferrox::sys2000;

namespace {

constexpr int16_t kFirstChunk = 1;
constexpr int16_t kUnicodeChunk = 0;  // any other status: 8-bit characters

void Increment(int32_t (*get)(), void (*set)(int32_t)) { set(get() + 1); }

// One count per module, raised when its first chunk arrives.
void CountModule(const CSqlObjectProps& module) {
    const std::u16string type = module.GetObjType();
    if (type == u"V ") Increment(&CPregressStatus::GetViewsCount, &CPregressStatus::SetViewsCount);
    else if (type == u"P ") Increment(&CPregressStatus::GetSPCount, &CPregressStatus::SetSPCount);
    else if (type == u"R ") Increment(&CPregressStatus::GetRulesCount, &CPregressStatus::SetRulesCount);
    else if (type == u"TR") Increment(&CPregressStatus::GetTriggersCount, &CPregressStatus::SetTriggersCount);
    // A default with a parent table is a column's default constraint, not a default object.
    else if (type == u"D " && module.GetParentObj() == 0)
        Increment(&CPregressStatus::GetDefaultsCount, &CPregressStatus::SetDefaultsCount);
    else if (type == u"FN")
        Increment(&CPregressStatus::GetUserFunctionCount, &CPregressStatus::SetUserFunctionCount);
}

// The chunk's bytes come from the row or from the long-value file (empty when its location
// cannot be read); status says how they become characters either way.
// 8-bit chunks are in the code page of the database's default collation.
std::u16string ChunkText(const CSqlDataContainer& container, const STStoreEntry& ctext, int16_t status) {
    const std::vector<uint8_t> bytes = FieldBytes(ctext);
    if (status == kUnicodeChunk) return Utf16FromBytes(bytes.data(), bytes.size());
    return container.WidenDefaultText(bytes.data(), bytes.size());
}

}  // namespace

bool CSqlTableParser::BuildModuleTexts(CSqlDataContainer* container, CSqlTable* sysComments) {
    if (IsStopRequested() || !container || !sysComments) return false;
    CCatalogRows row(kSysCommentsFieldCount);
    if (!row.Open(sysComments->m_strRecordStorePath)) return false;

    // The chunks of each (object, number) by column id: rows come in page order, which is
    // (id, number, colid) order only while every page's slot array holds; the records of a page
    // whose slots were lost come in the order they lie in.
    std::map<std::pair<uint32_t, int16_t>, std::map<int16_t, std::pair<int16_t, std::u16string>>> chunks;
    for (;;) {
        const CCatalogRows::ERead read = row.Next();
        if (read == CCatalogRows::ERead::kStopped) return false;
        if (read == CCatalogRows::ERead::kEnd) break;
        const int16_t status = FieldInt<int16_t>(row[kComStatus]);
        chunks[{FieldInt<uint32_t>(row[kComId]), FieldInt<int16_t>(row[kComNumber])}]
              [FieldInt<int16_t>(row[kComColId])] = {status, ChunkText(*container, row[kComCText], status)};
    }
    for (const auto& [key, parts] : chunks) {
        if (IsStopRequested()) return false;
        std::u16string text;
        for (const auto& [colId, part] : parts) text += part.second;
        CSqlObject* object = container->FindObject(key.first);
        // A table's rows hold the definitions of its computed columns, numbered by column id.
        if (auto* table = dynamic_cast<CSqlTable*>(object)) {
            CSqlColumn* column = table->FindColumn(static_cast<uint16_t>(key.second));
            if (column && column->IsComputed()) column->SetComputedText(text);
            continue;
        }
        auto* module = dynamic_cast<CSqlObjectProps*>(object);
        if (!module) continue;
        // A first chunk restarts the text: each number of a procedure group replaces the one before.
        const auto first = parts.find(kFirstChunk);
        if (first != parts.end()) {
            module->SetPropsStatus(first->second.first);
            module->SetValue(text);
            CountModule(*module);
        } else {
            module->AppendValue(text);
        }
    }
    return true;
}
