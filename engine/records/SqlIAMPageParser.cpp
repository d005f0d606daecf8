#include "records/SqlIAMPageParser.h"
bool CSqlIAMPageParser::ReadIAMPages(CSqlTable*, const std::u16string&) { return false; }
