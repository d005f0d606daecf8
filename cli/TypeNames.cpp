#include "TypeNames.h"

#include "platform/TextCodec.h"

namespace tarnwick {

std::string GetStorageTypeName(uint8_t code) {
    switch (code) {
        case 34: return "image";
        case 35: return "text";
        case 36: return "uniqueidentifier";
        case 40: return "date";
        case 41: return "time";
        case 42: return "datetime2";
        case 43: return "datetimeoffset";
        case 48: return "tinyint";
        case 52: return "smallint";
        case 56: return "int";
        case 58: return "smalldatetime";
        case 59: return "real";
        case 60: return "money";
        case 61: return "datetime";
        case 62: return "float";
        case 98: return "sql_variant";
        case 99: return "ntext";
        case 104: return "bit";
        case 106: return "decimal";
        case 108: return "numeric";
        case 122: return "smallmoney";
        case 127: return "bigint";
        case 165: return "varbinary";
        case 167: return "varchar";
        case 173: return "binary";
        case 175: return "char";
        case 189: return "timestamp";
        case 231: return "nvarchar";
        case 239: return "nchar";
        case 240: return "clr type";
        case 241: return "xml";
        case 244: return "json";
        case 255: return "vector";  // the reader's own code for a varbinary of user type vector
        default: return "type " + std::to_string(code);
    }
}

std::string GetObjectTypeName(const std::u16string& code) {
    struct STName {
        const char16_t* code;
        const char* name;
    };
    static const STName kNames[] = {
        {u"U ", "user table"},       {u"S ", "system table"},     {u"V ", "view"},
        {u"P ", "procedure"},        {u"X ", "extended procedure"}, {u"RF", "replication filter procedure"},
        {u"TR", "trigger"},          {u"FN", "scalar function"},  {u"IF", "inline table function"},
        {u"TF", "table function"},   {u"D ", "default"},          {u"R ", "rule"},
        {u"C ", "check constraint"}, {u"UQ", "unique constraint"}, {u"PK", "primary key"},
        {u"F ", "foreign key"},      {u"IT", "internal table"},   {u"SQ", "service queue"},
    };
    for (const auto& entry : kNames)
        if (code == entry.code) return entry.name;
    return "type \"" + ferrox::Utf16ToUtf8(code) + "\"";
}

}  // namespace tarnwick
