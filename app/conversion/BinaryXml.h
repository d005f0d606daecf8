#pragma once
// A stored xml column value is binary XML: the signature DF FF, a version byte, code page 1200,
// then tokens up to the last byte (no length, no trailer). The decoder turns one such value into
// the text the server itself gives when it casts the value to nvarchar: no XML declaration,
// double quotes, attributes in stored order, `<a/>` for an empty element, typed values in the
// form an XQuery cast to xs:string gives. The token bytes are declared here once, for the
// decoder and for the tests that build values by hand.
#include <cstddef>
#include <cstdint>
#include <string>

namespace binaryxml {

constexpr uint8_t kSignature0 = 0xDF;
constexpr uint8_t kSignature1 = 0xFF;
constexpr uint16_t kUtf16CodePage = 1200;
// Version 2 adds the date and time tokens 0x7A to 0x7F; a stored 0 reads as 1.
constexpr uint8_t kLastVersion = 2;

// Structure.
constexpr uint8_t kXmlDecl = 0xFE;
constexpr uint8_t kEncoding = 0xFD;
constexpr uint8_t kDocType = 0xFC;
constexpr uint8_t kSystemId = 0xFB;
constexpr uint8_t kPublicId = 0xFA;
constexpr uint8_t kSubset = 0xF9;
constexpr uint8_t kElement = 0xF8;
constexpr uint8_t kEndElement = 0xF7;
constexpr uint8_t kAttribute = 0xF6;
constexpr uint8_t kEndAttributes = 0xF5;
constexpr uint8_t kPi = 0xF4;
constexpr uint8_t kComment = 0xF3;
constexpr uint8_t kCData = 0xF2;
constexpr uint8_t kEndCData = 0xF1;
constexpr uint8_t kNest = 0xEC;
constexpr uint8_t kEndNest = 0xEB;

// Metadata: may stand between any two tokens and never gives text.
constexpr uint8_t kNameDef = 0xF0;
constexpr uint8_t kQNameDef = 0xEF;
constexpr uint8_t kExtension = 0xEA;
constexpr uint8_t kFlushNames = 0xE9;

// Atomic values.
constexpr uint8_t kSqlSmallInt = 0x01;
constexpr uint8_t kSqlInt = 0x02;
constexpr uint8_t kSqlReal = 0x03;
constexpr uint8_t kSqlFloat = 0x04;
constexpr uint8_t kSqlMoney = 0x05;
constexpr uint8_t kSqlBit = 0x06;
constexpr uint8_t kSqlTinyInt = 0x07;
constexpr uint8_t kSqlBigInt = 0x08;
constexpr uint8_t kSqlUuid = 0x09;
constexpr uint8_t kSqlDecimal = 0x0A;
constexpr uint8_t kSqlNumeric = 0x0B;
constexpr uint8_t kSqlBinary = 0x0C;
constexpr uint8_t kSqlChar = 0x0D;
constexpr uint8_t kSqlNChar = 0x0E;
constexpr uint8_t kSqlVarBinary = 0x0F;
constexpr uint8_t kSqlVarChar = 0x10;
constexpr uint8_t kSqlNVarChar = 0x11;
constexpr uint8_t kSqlDateTime = 0x12;
constexpr uint8_t kSqlSmallDateTime = 0x13;
constexpr uint8_t kSqlSmallMoney = 0x14;
constexpr uint8_t kSqlText = 0x16;
constexpr uint8_t kSqlImage = 0x17;
constexpr uint8_t kSqlNText = 0x18;
constexpr uint8_t kSqlUdt = 0x1B;
constexpr uint8_t kXsdTimeOffset = 0x7A;
constexpr uint8_t kXsdDateTimeOffset = 0x7B;
constexpr uint8_t kXsdDateOffset = 0x7C;
constexpr uint8_t kXsdTime2 = 0x7D;
constexpr uint8_t kXsdDateTime2 = 0x7E;
constexpr uint8_t kXsdDate2 = 0x7F;
constexpr uint8_t kXsdTime = 0x81;
constexpr uint8_t kXsdDateTime = 0x82;
constexpr uint8_t kXsdDate = 0x83;
constexpr uint8_t kXsdBinHex = 0x84;
constexpr uint8_t kXsdBase64 = 0x85;
constexpr uint8_t kXsdBoolean = 0x86;
constexpr uint8_t kXsdDecimal = 0x87;
constexpr uint8_t kXsdByte = 0x88;
constexpr uint8_t kXsdUnsignedShort = 0x89;
constexpr uint8_t kXsdUnsignedInt = 0x8A;
constexpr uint8_t kXsdUnsignedLong = 0x8B;
constexpr uint8_t kXsdQName = 0x8C;

}  // namespace binaryxml

class CBinaryXmlDecoder {
public:
    CBinaryXmlDecoder() = delete;

    // True with the value's text. False with a short reason in error ("truncated value at byte
    // 123", "unknown token 0x5A at byte 40") when the bytes do not follow the grammar; text then
    // holds what was written before the fault, for a preview of a damaged value. Reads nothing
    // past size and throws nothing.
    static bool Decode(const uint8_t* data, size_t size, std::u16string& text, std::string& error);
};
