#include "catalog/UndecodedTypes.h"

#include "catalog/SqlTable.h"
#include "catalog/StorageTypes.h"
#include "platform/TextCodec.h"

namespace ferrox {

namespace {

constexpr int16_t kLongestVarBinary = 8000;

// A vector whose element type is neither float32 nor float16 has a layout not known here.
bool IsDecodableColumn(const CSqlColumn& column) {
    if (column.GetDataType() == xtype::kVector)
        return column.GetTraits().nVectorBaseType == kVectorFloat32 || column.GetTraits().nVectorBaseType == kVectorFloat16;
    return xtype::IsDecodable(column.GetDataType());
}

}  // namespace

std::string NameOfUndecodedType(uint8_t type) {
    if (type == xtype::kJson) return "json (244)";
    if (type == xtype::kVector) return "vector";
    return "storage type " + std::to_string(type);
}

void SetAsideUndecodedTypes(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(o);
        if (!table || table->GetObjType() != u"U " || !table->m_pColumnList) continue;
        for (CSqlColumn* c = table->m_pColumnList->m_pHead; c; c = c->m_pNext) {
            if (IsDecodableColumn(*c)) continue;
            STColumnTraits traits = c->GetTraits();
            traits.nUndecodedType = c->GetDataType();
            c->SetTraits(traits);
            c->SetDataType(xtype::kVarBinary);
            if (c->GetLength() <= 0 || c->GetLength() > kLongestVarBinary) c->SetLength(-1);
            const std::string length = c->GetLength() < 0 ? "max" : std::to_string(c->GetLength());
            table->AddFallback("column " + Utf16ToUtf8(c->GetColName()) + " is of " +
                               NameOfUndecodedType(traits.nUndecodedType) +
                               ", whose stored form this program cannot decode: its values are exported as their "
                               "bytes, as varbinary(" + length + ")");
        }
    }
}

}  // namespace ferrox
