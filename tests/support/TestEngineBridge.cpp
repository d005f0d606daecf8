#include "TestEngineBridge.h"

#include "platform/TextCodec.h"

namespace testdb {

std::unique_ptr<CSqlTable> MakeEngineTable(const CTestTable& table) {
    auto t = std::make_unique<CSqlTable>();
    t->SetName(ferrox::Utf8ToUtf16(table.GetName()));
    t->SetId(table.GetId());
    t->SetObjType(ferrox::Utf8ToUtf16(table.GetXType()));
    t->SetOwnerId(table.GetOwnerUid());
    t->SetFirstIAMPage(ferrox::STPageId::Primary(table.GetFirstIAMPage()));
    for (const STTestColumn& c : table.GetColumns()) {
        auto* col = new CSqlColumn();
        col->SetColName(ferrox::Utf8ToUtf16(c.strName));
        col->SetColObjId(table.GetId());
        col->SetDataType(c.type.nXType);
        col->SetUserDataType(static_cast<int16_t>(c.type.nUserType));
        col->SetLength(c.type.nLength);
        col->SetPrecision(c.type.nPrec);
        col->SetScale(c.type.nScale);
        col->SetColId(static_cast<uint32_t>(c.nColId));
        col->SetColOrder(c.nColId);
        col->SetXOffset(c.nXOffset);
        col->SetBitPos(c.nBitPos);
        col->SetColumnIdentity(c.bIdentity, c.nSeed, c.nIncrement);
        AddTail(t->m_pColumnList, col);
    }
    return t;
}

}  // namespace testdb
