#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <cstring>

#include "OutputFaults.h"
#include "TestFiles.h"
#include "util/BulkFileWriter.h"
#include "util/FileInputOutput.h"
#include "util/FileSwift.h"

TEST(FileSwift, EmptyFileReadsNothing) {
    CTempFolder folder;
    WriteBytes(folder.File("empty"), "");
    CFileSwift file;
    ASSERT_TRUE(file.Open(folder.File16("empty")));
    EXPECT_EQ(file.GetWindowSize(), 0u);
    uint8_t b[2];
    EXPECT_EQ(file.Read(b, 1), 0u);
    EXPECT_FALSE(CFileSwift().Open(folder.File16("missing")));
}

TEST(FileSwift, WordsAcrossTheWindowEndAllComeBack) {
    CTempFolder folder;
    const size_t size = CFileSwift::kMaxWindow + 2;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += 2) {
        bytes[i] = static_cast<char>((i / 2) & 0xFF);
        bytes[i + 1] = static_cast<char>((i / 2 >> 8) & 0xFF);
    }
    WriteBytes(folder.File("words"), bytes);
    CFileSwift file;
    ASSERT_TRUE(file.Open(folder.File16("words")));
    EXPECT_EQ(file.GetWindowSize(), CFileSwift::kMaxWindow);
    for (size_t i = 0; i < size / 2; ++i) {
        uint8_t w[2];
        ASSERT_EQ(file.Read(w, 2), 2u) << i;
        ASSERT_EQ(size_t(w[0] | w[1] << 8), i & 0xFFFF) << i;
    }
    uint8_t w[2];
    EXPECT_EQ(file.Read(w, 2), 0u);
}

TEST(FileSwift, ReadsAllOrNothingAndSeeks) {
    CTempFolder folder;
    WriteBytes(folder.File("f"), "abcdef");
    CFileSwift file;
    ASSERT_TRUE(file.Open(folder.File16("f")));
    char buf[8] = {};
    ASSERT_EQ(file.Read(buf, 2), 2u);
    EXPECT_EQ(file.Read(buf, 5), 0u);  // 4 remain
    EXPECT_EQ(file.GetPosition(), 2u);
    EXPECT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_EQ(file.Seek(7), -1);
    EXPECT_EQ(file.ReadAt(buf, 3, 1), 3u);
    EXPECT_EQ(std::string(buf, 3), "bcd");
}

TEST(FileSwift, ReadLargerThanTheWindowIsServed) {
    CTempFolder folder;
    const std::string bytes(CFileSwift::kMaxWindow * 2 + 10, 'x');
    WriteBytes(folder.File("big"), bytes);
    CFileSwift file;
    ASSERT_TRUE(file.Open(folder.File16("big")));
    std::vector<uint8_t> out(CFileSwift::kMaxWindow + 5);
    EXPECT_EQ(file.Read(out.data(), 5), 5u);
    EXPECT_EQ(file.Read(out.data(), uint32_t(out.size())), out.size());
    EXPECT_EQ(file.GetPosition(), CFileSwift::kMaxWindow + 10u);
}

TEST(FileInputOutput, Flags) {
    CTempFolder folder;
    const std::u16string path = folder.File16("out");
    EXPECT_FALSE(CFileInputOutput::Write(path, "ab", 2, CFileInputOutput::kFlagRaw));
    EXPECT_TRUE(CFileInputOutput::Write(path, "ab", 2, CFileInputOutput::kFlagRaw | CFileInputOutput::kFlagTruncate));
    EXPECT_EQ(ReadBytes(folder.File("out")), "ab");
    EXPECT_TRUE(CFileInputOutput::Write(path, nullptr, 0, CFileInputOutput::kFlagRaw));
    EXPECT_FALSE(CFileInputOutput::Write(path, nullptr, 3, CFileInputOutput::kFlagRaw));
    EXPECT_TRUE(CFileInputOutput::Write(path, "c", 1, 0));
    EXPECT_EQ(ReadBytes(folder.File("out")), std::string("ab\x01\x00" "c", 5));
    const std::string block(70000, 'z');
    EXPECT_TRUE(CFileInputOutput::Write(path, block.data(), block.size(), CFileInputOutput::kFlagRaw));
    EXPECT_EQ(ReadBytes(folder.File("out")).size(), 5u + 70000u);
    EXPECT_TRUE(CFileInputOutput::Create(path));
    EXPECT_EQ(ReadBytes(folder.File("out")), "");
}

namespace {
// Bytes that differ from their neighbours, so a block written twice or out of place shows.
std::string Numbered(size_t n, size_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 4093) & 0xFF);
    return s;
}
}  // namespace

// Pieces of sizes that cut the blocks and the buffer at every kind of place, through Append,
// Reserve and AppendText: the file holds them back to back, whether direct writes were taken
// or not, and a file opened without truncation keeps what it held.
TEST(BulkFileWriter, FileHoldsEveryPieceInOrder) {
    CTempFolder folder;
    constexpr size_t kBlock = CBulkFileWriter::kAlignment;
    constexpr size_t kBuffer = CBulkFileWriter::kBufferSize;
    const std::vector<std::vector<size_t>> cases = {
        {},
        {2},
        {kBlock},
        {kBuffer},
        {kBuffer + 1},
        {2, kBuffer - 2, kBlock - 1, 3 * kBuffer + 5},
        {kBuffer - kBlock - 1, kBlock + 1, kBuffer - 7, 1, 1, 2 * kBlock},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        for (const bool truncate : {true, false}) {
            const std::string path = folder.File("out" + std::to_string(c));
            std::string expected = truncate ? "" : "held";
            WriteBytes(path, truncate ? "old bytes" : "held");
            CBulkFileWriter out;
            ASSERT_TRUE(out.Open(folder.File16("out" + std::to_string(c)), truncate));
            for (size_t k = 0; k < cases[c].size(); ++k) {
                const std::string piece = Numbered(cases[c][k], k);
                expected += piece;
                if (k % 3 == 1 && piece.size() <= kBuffer - kBlock) {
                    std::memcpy(out.Reserve(piece.size()), piece.data(), piece.size());
                    out.Commit(piece.size());
                } else if (k % 3 == 2 && piece.size() % 2 == 0) {
                    std::u16string text(piece.size() / 2, u'\0');
                    std::memcpy(text.data(), piece.data(), piece.size());
                    out.AppendText(text);
                } else {
                    out.Append(piece.data(), piece.size());
                }
            }
            EXPECT_EQ(out.GetBytesWritten(), expected.size() - (truncate ? 0 : 4));
            ASSERT_TRUE(out.Close()) << c;
            EXPECT_EQ(ReadBytes(path), expected) << "case " << c << (truncate ? " truncated" : " appended");
        }
    }
}

// A flag raised part way, at a place that cuts a block, after direct writes or before any:
// the rest goes the ordinary way and the file holds the same bytes.
TEST(BulkFileWriter, HurriedWriterKeepsEveryByte) {
    CTempFolder folder;
    constexpr size_t kBuffer = CBulkFileWriter::kBufferSize;
    const std::vector<size_t> pieces = {3 * kBuffer + 5, 7, kBuffer - 3, 2 * kBuffer + 1};
    for (size_t raiseAfter = 0; raiseAfter <= pieces.size(); ++raiseAfter) {
        const std::string name = "hurried" + std::to_string(raiseAfter);
        std::atomic<bool> hurry{false};
        CBulkFileWriter out;
        out.SetHurryFlag(&hurry);
        ASSERT_TRUE(out.Open(folder.File16(name), true));
        std::string expected;
        for (size_t k = 0; k < pieces.size(); ++k) {
            if (k == raiseAfter) hurry = true;
            const std::string piece = Numbered(pieces[k], k);
            expected += piece;
            out.Append(piece.data(), piece.size());
        }
        ASSERT_TRUE(out.Close()) << raiseAfter;
        EXPECT_EQ(ReadBytes(folder.File(name)), expected) << "raised before piece " << raiseAfter;
    }
}

// A file that cannot grow fails with the system's reason, at the write and at the close, and
// keeps what was written before the limit; a file that cannot be created names its errno.
TEST(BulkFileWriter, FailuresGiveTheSystemsReason) {
    CTempFolder folder;
    {
        outputfaults::CFileSizeLimit limit(CBulkFileWriter::kBufferSize + 1000);
        CBulkFileWriter out;
        ASSERT_TRUE(out.Open(folder.File16("limited"), true));
        const std::string bytes = Numbered(3 * CBulkFileWriter::kBufferSize, 1);
        out.Append(bytes.data(), bytes.size());
        EXPECT_TRUE(out.HasFailed());
        EXPECT_FALSE(out.Close());
        EXPECT_EQ(out.GetErrorNumber(), EFBIG);
        const std::string held = ReadBytes(folder.File("limited"));
        EXPECT_EQ(held, bytes.substr(0, held.size()));
    }
    CBulkFileWriter out;
    EXPECT_FALSE(out.Open(folder.File16("missing/file"), true));
    EXPECT_EQ(out.GetErrorNumber(), ENOENT);
    std::filesystem::create_symlink(folder.File("target"), folder.File("link"));
    EXPECT_FALSE(out.Open(folder.File16("link"), true));
    EXPECT_FALSE(std::filesystem::exists(folder.File("target")));
}
