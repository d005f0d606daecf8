// Where the numbers come from: the error servers give for a file of a later version ("The
// database ... cannot be opened because it is version 904. This server supports version 869 and
// earlier"), RESTORE HEADERONLY's DatabaseVersion and the tables public lists keep of them
// (sqlserverbuilds.blogspot.com, mssqltips.com tip 7261); 852, 904 and 957 are also the boot
// pages of the real files and backups the tests read. See docs/versions.md.
#include "pages/ServerVersions.h"

#include <iterator>

namespace ferrox {

namespace {

struct STRelease {
    uint16_t nFirst;  // the versions its builds write, pre-release builds included
    uint16_t nLast;
    const char* pszProduct;
};

constexpr STRelease kReleases[] = {
    {539, 539, "SQL Server 2000"},
    {611, 612, "SQL Server 2005"},  // 612: vardecimal storage (SP2)
    {655, 655, "SQL Server 2008"},
    {660, 661, "SQL Server 2008 R2"},
    {684, 706, "SQL Server 2012"},  // 684: its first CTP
    {782, 782, "SQL Server 2014"},
    {852, 852, "SQL Server 2016"},
    {868, 869, "SQL Server 2017"},
    {895, 904, "SQL Server 2019"},  // 895 to 902: its CTPs
    {950, 958, "SQL Server 2022"},  // 950: its release candidate; 958 a later update
    {998, 998, "SQL Server 2025"},
};

static_assert(std::end(kReleases)[-1].nLast == kNewestKnownDbiVersion);

}  // namespace

std::string DescribeDbiVersion(uint16_t version) {
    const STRelease* previous = nullptr;
    for (const STRelease& r : kReleases) {
        if (version >= r.nFirst && version <= r.nLast) return r.pszProduct;
        if (version < r.nFirst)
            return previous ? std::string("a build between ") + previous->pszProduct + " and " + r.pszProduct
                            : std::string("a version older than ") + r.pszProduct;
        previous = &r;
    }
    return std::string("a version later than ") + std::prev(std::end(kReleases))->pszProduct;
}

}  // namespace ferrox
