#pragma once
// The writer's own 8-bit encoder, so that no test compares the engine's conversion with itself:
// UTF-8 text in the code pages the writer's fixtures name (1252, the default Latin1_General's,
// and 1251), from literal tables of Microsoft's mappings. Tests of other code pages give the
// stored bytes themselves (CTestValue::Raw).
#include <cstdint>
#include <string>
#include <vector>

namespace testdb {

// A character the code page has no byte for becomes '?'; so does every character of a code page
// the writer has no table for, which a test then sees in its results.
std::vector<uint8_t> EncodeInCodePage(uint32_t codePage, const std::string& utf8);

}  // namespace testdb
