#include <gtest/gtest.h>

#include "TestFiles.h"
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
