// Widening speed of 8-bit text, value by value as the export converts char and varchar values:
// per code page and kind of text, the values widened per second and the megabytes of input
// per second. Prints figures; passes or fails nothing.
//   codepage_bench [MB]        (input per case, default 64)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CodePages.h"
#include "platform/TextCodec.h"

using Clock = std::chrono::steady_clock;

namespace {

struct STCase {
    const char* pszName;
    uint32_t nCodePage;  // 0: the ANSI code page
    std::string strValue;
};

// Values of the lengths a table's text columns mostly hold, each with its own bytes.
std::vector<STCase> Cases() {
    return {
        {"ascii 1252", 1252, "Customer 1042, 12 Market Street"},
        {"latin 1252", 1252, "Caf\xE9 M\xFC" "nchen \x80 12, stra\xDF" "e"},
        {"ansi latin", 0, "Caf\xE9 M\xFC" "nchen \x80 12, stra\xDF" "e"},
        {"cyrillic 1251", 1251, "\xCC\xEE\xF1\xEA\xE2\xE0, \xF3\xEB\xE8\xF6\xE0 \xCB\xE5\xED\xE8\xED\xE0 12"},
        {"vietnamese 1258", 1258, "Th\xE0nh ph\xF4\xD2 H\xF4\xEC Ch\xED Minh"},
        {"hebrew 1255", 1255, "\xF9\xEC\xE5\xED \xF2\xEC\xE9\xEB\xED 12"},
        {"japanese 932", 932, "\x93\x8C\x8B\x9E\x93\x73\x8D\x60\x8B\xE6 1-2-3"},
        {"chinese 936", 936, "\xD6\xD0\xB9\xFA\xB1\xB1\xBE\xA9\xCA\xD0 12"},
        {"korean 949", 949, "\xBC\xAD\xBF\xEF\xC6\xAF\xBA\xB0\xBD\xC3 12"},
    };
}

void Run(const STCase& c, size_t bytes) {
    const size_t count = bytes / c.strValue.size();
    const auto* data = reinterpret_cast<const uint8_t*>(c.strValue.data());
    size_t units = 0;
    const auto start = Clock::now();
    for (size_t i = 0; i < count; ++i) {
        const std::u16string wide = c.nCodePage == 0 ? ferrox::CAnsiCodePage::Widen(data, c.strValue.size())
                                                     : ferrox::WidenCodePage(c.nCodePage, data, c.strValue.size());
        units += wide.size();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-16s %8.2f M values/s %8.1f MB/s  (%zu values, %zu UTF-16 units)\n", c.pszName,
                count / seconds / 1e6, count * c.strValue.size() / seconds / 1e6, count, units);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    for (const STCase& c : Cases()) Run(c, megabytes << 20);
    return 0;
}
