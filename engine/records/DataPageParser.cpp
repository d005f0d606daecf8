#include "records/DataPageParser.h"
bool CDataPageParser::ParseDataPages(CSqlTable*, const std::u16string&) { return false; }
