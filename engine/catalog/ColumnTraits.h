#pragma once
// What the catalog of SQL Server 2016 and later says of a column beyond its type: the server
// generates it (a temporal table's period, a ledger table's transaction columns), SELECT *
// leaves it out (HIDDEN), it is one of a graph table's internal columns, a vector's element
// type, a ledger column dropped since. syscolpars.status holds some, sysobjvalues rows of the
// column (objid the table, subobjid the column id) the others; the server's sys.columns view
// reads them so. All zero for an ordinary column.
#include <cstdint>

namespace ferrox {

// sys.columns.generated_always_type.
enum class EGeneratedAlways : uint8_t {
    kNone = 0,
    kRowStart = 1,
    kRowEnd = 2,
    kUserIdStart = 3,
    kUserIdEnd = 4,
    kUserNameStart = 5,
    kUserNameEnd = 6,
    kTransactionIdStart = 7,
    kTransactionIdEnd = 8,
    kSequenceNumberStart = 9,
    kSequenceNumberEnd = 10,
};

// sys.columns.graph_type.
enum class EGraphColumn : uint8_t {
    kNone = 0,
    kGraphId = 1,
    kGraphIdComputed = 2,  // $node_id / $edge_id
    kFromId = 3,
    kFromObjId = 4,
    kFromIdComputed = 5,   // $from_id
    kToId = 6,
    kToObjId = 7,
    kToIdComputed = 8,     // $to_id
};

// sys.columns.vector_base_type.
constexpr uint8_t kVectorFloat32 = 0;
constexpr uint8_t kVectorFloat16 = 1;

struct STColumnTraits {
    EGeneratedAlways eGeneratedAlways = EGeneratedAlways::kNone;
    bool bHidden = false;
    EGraphColumn eGraph = EGraphColumn::kNone;
    bool bDroppedLedgerColumn = false;
    uint8_t nVectorBaseType = kVectorFloat32;
    // The catalog's storage type of a column whose values this program cannot decode (json, or
    // a type it does not know): the column is then read and written as varbinary. 0 otherwise.
    uint8_t nUndecodedType = 0;
};

}  // namespace ferrox
