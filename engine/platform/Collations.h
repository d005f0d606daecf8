#pragma once
// The collation behind the 32-bit id the catalog stores with every character column and type
// (syscolumns.collationid in 2000 files, syscolpars.collationid from 2005 on), the boot page's
// database default and a sql_variant value's header. The code page says how the column's 8-bit
// text is encoded; nchar/ntext text is UTF-16 whatever the collation.
//
// Id layout (the same in 2000 and later files):
//   bits 0-7    Windows collation index (the designator; no collation uses more than 7 bits)
//   bit 8       supplementary characters (_SC; always set by a _140 collation, which has no _SC)
//   bit 9       variation selectors ignored (_140 only; clear means _VSS)
//   bit 10      UTF-8 (_UTF8, 2019 and later): inferred, not checked on a real file. It is the
//               one bit no listed collation sets between the designator and the sensitivities,
//               where the flags added since 2000 went (BIN2 11, SC 8, VSS 9); the TDS form of an id
//               keeps the flag as its own bit (fUTF8) too.
//   bit 11      BIN2
//   bits 12-15  ignore case, accents, kana type, width (clear: _CS, _AS, _KS, _WS)
//   bit 16      BIN
//   bits 17-19  version: 0 none, 1 _90, 2 _100, 3 _140
//   bits 24-31  a SQL collation's sort order (0: a Windows collation)
#include <cstdint>
#include <optional>
#include <string>

#include "platform/FerroxExport.h"

namespace ferrox {

struct STCollation {
    std::string strName;  // as COLLATE writes it, e.g. Latin1_General_CI_AS
    uint32_t nCodePage;   // of char/varchar/text data; 0 for a Unicode-only collation
    // A _UTF8 collation: code page 65001, told by the inferred bit 10, which the report names.
    bool bUtf8Inferred = false;
};

// Empty for an id no SQL Server 2000-2025 collation this table knows carries, and for an id
// with bits no collation sets: the caller keeps the raw id rather than a guessed name.
FERROXU_API std::optional<STCollation> DescribeCollation(int32_t collationId);

}  // namespace ferrox
