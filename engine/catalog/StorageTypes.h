#pragma once
// Storage type codes (the xtype of a column definition) of the types whose values a record
// holds: for the engine's readers that must name or tell apart types themselves, and for the
// conversions of the values.
#include <cstdint>

namespace ferrox::xtype {

constexpr uint8_t kImage = 34;
constexpr uint8_t kText = 35;
constexpr uint8_t kUniqueIdentifier = 36;
constexpr uint8_t kDate = 40;
constexpr uint8_t kTime = 41;
constexpr uint8_t kDateTime2 = 42;
constexpr uint8_t kDateTimeOffset = 43;
constexpr uint8_t kTinyInt = 48;
constexpr uint8_t kSmallInt = 52;
constexpr uint8_t kInt = 56;
constexpr uint8_t kSmallDateTime = 58;
constexpr uint8_t kReal = 59;
constexpr uint8_t kMoney = 60;
constexpr uint8_t kDateTime = 61;
constexpr uint8_t kFloat = 62;
constexpr uint8_t kSqlVariant = 98;
constexpr uint8_t kNText = 99;
constexpr uint8_t kBit = 104;
constexpr uint8_t kDecimal = 106;
constexpr uint8_t kNumeric = 108;
constexpr uint8_t kSmallMoney = 122;
constexpr uint8_t kBigInt = 127;
constexpr uint8_t kVarBinary = 165;
constexpr uint8_t kVarChar = 167;
constexpr uint8_t kBinary = 173;
constexpr uint8_t kChar = 175;
constexpr uint8_t kNVarChar = 231;
constexpr uint8_t kTimestamp = 189;
constexpr uint8_t kNChar = 239;
// hierarchyid, geometry and geography: values of CLR types, kept as their bytes.
constexpr uint8_t kClrType = 240;
constexpr uint8_t kXml = 241;
// A table type's own row (sysscalartypes), never a column's type.
constexpr uint8_t kTableType = 243;
// SQL Server 2025's json: a binary form of its own, which no public description gives.
constexpr uint8_t kJson = 244;
// SQL Server 2025's vector is stored as varbinary (xtype 165) under the user type 255; the
// reader gives its columns this code of their own, which no server writes as a storage type,
// so that every output converts the values as vectors.
constexpr uint8_t kVector = 255;
constexpr int16_t kVectorUserType = 255;

// Types whose values lie among a record's variable-length columns.
constexpr bool IsVariableLength(uint8_t type) {
    switch (type) {
    case kImage: case kText: case kSqlVariant: case kNText: case kVarBinary: case kVarChar: case kNVarChar: case kXml:
    case kVector:
        return true;
    default:
        return false;
    }
}

// Character and binary types: the only ones whose present value can be empty.
constexpr bool CanBeEmpty(uint8_t type) {
    switch (type) {
    case kImage: case kText: case kNText: case kVarBinary: case kVarChar: case kBinary:
    case kChar: case kNVarChar: case kNChar: case kXml: case kClrType:
        return true;
    default:
        return false;
    }
}

constexpr bool IsDateTime2008(uint8_t type) { return type >= kDate && type <= kDateTimeOffset; }

// The storage types whose values the program decodes (the vector's own code included); a
// column of any other type (json, a type of a later server) keeps its values as bytes.
constexpr bool IsDecodable(uint8_t type) {
    switch (type) {
    case kImage: case kText: case kUniqueIdentifier: case kDate: case kTime: case kDateTime2: case kDateTimeOffset:
    case kTinyInt: case kSmallInt: case kInt: case kSmallDateTime: case kReal: case kMoney: case kDateTime:
    case kFloat: case kSqlVariant: case kNText: case kBit: case kDecimal: case kNumeric: case kSmallMoney:
    case kBigInt: case kVarBinary: case kVarChar: case kBinary: case kChar: case kNVarChar: case kTimestamp:
    case kNChar: case kClrType: case kXml: case kVector:
        return true;
    default:
        return false;
    }
}

}  // namespace ferrox::xtype
