#include "pages/StripeFinder.h"

#include <cmath>

#include "api/EngineFlags.h"
#include "pages/PageChecksum.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"

namespace ferrox {

namespace {

constexpr uint32_t kMinimumDistinct = 44;
constexpr uint32_t kMaximumZeros = 3;
// A stripe's blocks look random on at least this share of the pages of its place, and on at
// most the background share of the other pages; a place needs this many pages to be judged.
constexpr double kHitShare = 0.9;
constexpr double kBackgroundShare = 0.25;
constexpr uint32_t kMinimumPlacePages = 3;
// The pages whose bytes give the file's mix: one in this many of the first pages, then one in
// a larger many, so that a large file's mix costs little more than a small file's.
constexpr uint32_t kMixSample = 4;
constexpr uint32_t kMixDensePages = 4096;
constexpr uint32_t kMixSparseSample = 256;
// Hit pages read again to set the edges.
constexpr uint32_t kEdgePages = 256;

}  // namespace

CStripeFinder::CStripeFinder() {
    for (uint32_t period : kPeriods) {
        m_pagesAt.emplace_back(period, 0);
        m_randomAt.emplace_back(period, std::array<uint32_t, kBlocks>{});
    }
}

bool CStripeFinder::LooksRandom(const uint8_t* block) {
    // Every page of a recovery is looked at: a block ends as soon as it has too many repeated
    // bytes or zeros to be random, which for records and free space is within a few bytes.
    constexpr uint32_t kMaximumRepeats = kBlock - kMinimumDistinct;
    uint64_t seen[4] = {0, 0, 0, 0};
    uint32_t repeats = 0, zeros = 0;
    for (uint32_t i = 0; i < kBlock; ++i) {
        const uint8_t value = block[i];
        const uint64_t bit = uint64_t(1) << (value & 63);
        uint64_t& word = seen[value >> 6];
        repeats += (word & bit) != 0;
        word |= bit;
        zeros += value == 0;
        if (repeats > kMaximumRepeats || zeros > kMaximumZeros) return false;
    }
    return true;
}

CStripeFinder::CLook CStripeFinder::LookAt(const uint8_t* bytes) {
    CLook look;
    for (uint32_t b = 0; b < kBlocks; ++b)
        if (LooksRandom(bytes + b * kBlock)) look.set(b);
    return look;
}

void CStripeFinder::AddLook(uint32_t page, const CLook& look, const uint8_t* bytes) {
    ++m_nPages;
    for (size_t k = 0; k < kPeriods.size(); ++k) ++m_pagesAt[k][page % kPeriods[k]];
    if (look.any())
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (!look.test(b)) continue;
            ++m_randomBlocks[b];
            for (size_t k = 0; k < kPeriods.size(); ++k) ++m_randomAt[k][page % kPeriods[k]][b];
        }
    if (page < kMixDensePages ? page % kMixSample == 0 : page % kMixSparseSample == 0)
        for (uint32_t i = 0; i < page::kPageSize; ++i) ++m_byteCounts[bytes[i]];
}

namespace {

// How much likelier each byte value is under random bytes than under the file's mix.
std::array<double, 256> RandomOverMix(const std::array<uint64_t, 256>& counts) {
    uint64_t total = 0;
    for (uint64_t c : counts) total += c + 1;
    std::array<double, 256> llr{};
    for (uint32_t v = 0; v < 256; ++v) llr[v] = std::log((1.0 / 256) / (double(counts[v] + 1) / double(total)));
    return llr;
}

}  // namespace

std::vector<STStripe> CStripeFinder::Finish(const CPageReader& reader, uint16_t file) const {
    return Finish(
        [&](uint64_t p, uint8_t* out) {
            return reader.ReadAt(file, p * page::kPageSize, out, page::kPageSize) == page::kPageSize;
        },
        reader.GetPageCount(file));
}

std::vector<STStripe> CStripeFinder::Finish(const ReadFn& read, uint64_t nPages) const {
    std::vector<STStripe> stripes;
    for (size_t k = 0; k < kPeriods.size() && stripes.empty(); ++k) {
        const uint32_t period = kPeriods[k];
        if (m_nPages < 2 * uint64_t(period)) break;
        for (uint32_t r = 0; r < period; ++r) {
            const uint32_t pages = m_pagesAt[k][r];
            if (pages < kMinimumPlacePages) continue;
            const uint64_t others = m_nPages - pages;
            bool inRun = false;
            for (uint32_t b = 0; b <= kBlocks; ++b) {
                bool hit = false;
                if (b < kBlocks) {
                    const uint32_t random = m_randomAt[k][r][b];
                    const double background = others ? double(m_randomBlocks[b] - random) / double(others) : 0;
                    hit = random >= kHitShare * pages && background <= kBackgroundShare;
                }
                if (hit && !inRun) stripes.push_back({period, r, b * kBlock, 0, b * kBlock, 0});
                if (!hit && inRun) stripes.back().nInnerEnd = stripes.back().nEnd = b * kBlock;
                inRun = hit;
            }
        }
    }
    if (stripes.empty()) return stripes;
    // Each edge moves out from the inner blocks for as far as the bytes of the hit pages are,
    // summed over the pages, likelier random than the file's own.
    const std::array<double, 256> llr = RandomOverMix(m_byteCounts);
    std::vector<uint8_t> bytes(page::kPageSize);
    for (STStripe& s : stripes) {
        std::array<double, 2 * kBlock> score{};  // kBlock bytes before the inner blocks, kBlock after
        const uint32_t before = s.nInnerStart >= kBlock ? s.nInnerStart - kBlock : 0;
        uint32_t taken = 0;
        for (uint64_t p = s.nResidue; p < nPages && taken < kEdgePages; p += s.nPeriod) {
            if (IsStopRequested()) return {};
            if (!read(p, bytes.data())) continue;
            if (!IsPageHitByStripe(s, static_cast<uint32_t>(p), bytes.data())) continue;
            ++taken;
            for (uint32_t x = before; x < s.nInnerStart; ++x) score[x - before] += llr[bytes[x]];
            for (uint32_t x = s.nInnerEnd; x < std::min(page::kPageSize, s.nInnerEnd + kBlock); ++x)
                score[kBlock + x - s.nInnerEnd] += llr[bytes[x]];
        }
        double best = 0, sum = 0;
        for (uint32_t x = s.nInnerStart; x > before; --x) {
            sum += score[x - 1 - before];
            if (sum > best) {
                best = sum;
                s.nStart = x - 1;
            }
        }
        best = sum = 0;
        for (uint32_t x = s.nInnerEnd; x < std::min(page::kPageSize, s.nInnerEnd + kBlock); ++x) {
            sum += score[kBlock + x - s.nInnerEnd];
            if (sum > best) {
                best = sum;
                s.nEnd = x + 1;
            }
        }
    }
    return stripes;
}

bool IsPageHitByStripe(const STStripe& stripe, uint32_t page, const uint8_t* bytes) {
    if (stripe.nPeriod == 0 || page % stripe.nPeriod != stripe.nResidue) return false;
    if (CheckPage(bytes) == EPageCheck::kPassed) return false;
    if (stripe.bTold) return true;
    for (uint32_t b = stripe.nInnerStart; b < stripe.nInnerEnd; b += CStripeFinder::kBlock)
        if (CStripeFinder::LooksRandom(bytes + b)) return true;
    return false;
}

}  // namespace ferrox
