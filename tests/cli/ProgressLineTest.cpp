#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "CliTestSupport.h"
#include "ProgressLine.h"
#include "TestDatabase.h"

using namespace tarnwick;

namespace {

using Clock = CProgressLine::Clock;

TEST(ProgressLine, ShowsNoFigureGoingBackAndEndsAtTheWhole) {
    std::ostringstream out;
    const Clock::time_point start{};
    CProgressLine line(out, "SQLite", 200, start);
    line.Draw({0.40, "table dbo.Orders", 40u << 20, 4000}, start + std::chrono::seconds(2));
    // A figure that falls back (a measure begun anew, a rounding) is shown as it was.
    line.Draw({0.30, "table dbo.Orders", 10u << 20, 1000}, start + std::chrono::seconds(3));
    line.Finish({0.97, "table dbo.Items", 90u << 20, 9000}, "", start + std::chrono::seconds(4));
    std::vector<std::string> lines;
    std::string text = out.str();
    for (size_t at = 0; (at = text.find('\r', at)) != std::string::npos; ++at) {
        std::string drawn = text.substr(at + 1, text.find_first_of("\r\n", at + 1) - at - 1);
        drawn.erase(drawn.find_last_not_of(' ') + 1);  // the padding over a longer line before
        lines.push_back(drawn);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "SQLite [########............]  40%  3.0 s left | 20.0 MB/s, 2000 rows/s | table dbo.Orders");
    EXPECT_EQ(lines[1], "SQLite [########............]  40%  4.5 s left | 13.3 MB/s, 1333 rows/s | table dbo.Orders");
    EXPECT_EQ(lines[2], "SQLite [####################] 100%  in 4.0 s | 22.5 MB/s, 2250 rows/s | table dbo.Items");
    EXPECT_EQ(text.back(), '\n');  // the last line stays
}

TEST(ProgressLine, FitsTheTerminalAndSaysHowAStepEnded) {
    const Clock::time_point start{};
    std::ostringstream out;
    EXPECT_EQ(CProgressLine(out, "recovery", 40, start).Format({1.0, "data pages 10 of 10", 1, 1}, 2, false).size(),
              39u);
    CProgressLine line(out, "recovery", 200, start);
    // Running, it is never shown done; stopped, it keeps the share it reached.
    EXPECT_NE(line.Format({1.0, "", 0, 0}, 2, false).find(" 99%"), std::string::npos);
    line.Finish({0.5, "data pages 5 of 10", 0, 0}, "stopped", start + std::chrono::seconds(1));
    EXPECT_NE(out.str().find(" 50%  in 1.0 s | stopped"), std::string::npos) << out.str();
}

// The shares and record counts of each step's lines, in the order drawn.
std::map<std::string, std::vector<std::pair<int, long long>>> StepsOf(const std::string& text) {
    std::map<std::string, std::vector<std::pair<int, long long>>> steps;
    const std::regex shape(R"(^(\S+(?: \S+)?) +\[[#.]{20}\] +(\d+)%(.*)$)");
    const std::regex records(R"(records (\d+))");
    std::string line;
    for (char c : text + "\n") {
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        std::smatch m;
        if (std::regex_match(line, m, shape)) {
            std::smatch r;
            const std::string rest = m[3];
            const long long count = std::regex_search(rest, r, records) ? std::stoll(r[1]) : -1;
            steps[m[1]].push_back({std::stoi(m[2]), count});
        }
        line.clear();
    }
    return steps;
}

// A database of some thousands of rows, and the command line's own binary.
class ProgressTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace testdb;
        CTestDatabase db(k2000, u"progress");
        CTestTable& t = db.AddTable("Orders");
        t.Column("OrderID", kInt).NotNull().Column("Note", VarChar(40));
        t.PrimaryKey("PK_Orders", {"OrderID"});
        t.Generate(20000, [](uint64_t i) {
            return CTestRow{static_cast<long long>(i + 1), "order note " + std::to_string(i)};
        });
        ASSERT_TRUE(db.Write(m_temp.File("db.mdf")));
        std::filesystem::create_directory(m_temp.File("csv"));
        std::filesystem::create_directory(m_temp.File("work"));
    }
    std::vector<std::string> Arguments() const {
        return {TARNWICK_CLI_PATH, "recover", m_temp.File("db.mdf"), "--csv", m_temp.File("csv"),
                "--sqlite",        m_temp.File("db.sqlite")};
    }
    clitest::CTempFolder m_temp;
};

// Runs the command in a pseudo-terminal: everything it writes there, and its exit status.
std::pair<std::string, int> RunInTerminal(const std::vector<std::string>& args, const std::string& workFolder) {
    int master = -1;
    struct winsize size {};
    size.ws_col = 160;
    size.ws_row = 24;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return {"", -1};
    if (child == 0) {
        ::setenv("TMPDIR", workFolder.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO once the child has closed its side
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(ProgressTerminal, EachStepRedrawsItsLineOnTheTerminalAndEndsAtTheWhole) {
    const auto [text, code] = RunInTerminal(Arguments(), m_temp.File("work"));
    ASSERT_EQ(code, kExitDone) << text;
    const auto steps = StepsOf(text);
    for (const char* step : {"recovery", "CSV", "SQLite"}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(steps.count(step)) << text;
        const auto& lines = steps.at(step);
        ASSERT_GE(lines.size(), 2u) << text;  // the first drawing, then at least the last
        for (size_t i = 1; i < lines.size(); ++i) {
            EXPECT_GE(lines[i].first, lines[i - 1].first) << text;
            EXPECT_GE(lines[i].second, lines[i - 1].second) << text;
        }
        EXPECT_EQ(lines.back().first, 100) << text;
    }
    // Each step's last line stays on the terminal: the next begins on a line of its own.
    for (const char* next : {"\n\rCSV ", "\n\rSQLite "}) EXPECT_NE(text.find(next), std::string::npos) << text;
}

TEST_F(ProgressTerminal, NoLineGoesIntoAPipeOrBesideJsonUnlessAsked) {
    struct STCase {
        std::vector<std::string> extra;
        bool bTerminal;
        bool bLine;
    };
    const STCase cases[] = {{{}, false, false}, {{"--json"}, true, false}, {{"--json", "--progress"}, true, true}};
    for (const STCase& c : cases) {
        std::filesystem::remove(m_temp.File("db.sqlite"));
        std::vector<std::string> args = Arguments();
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        std::string text;
        if (c.bTerminal) {
            text = RunInTerminal(args, m_temp.File("work")).first;
        } else {
            std::string command = "TMPDIR='" + m_temp.File("work") + "'";
            for (const std::string& a : args) command += " '" + a + "'";
            command += " 2>'" + m_temp.File("stderr.txt") + "' >/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
            std::ifstream in(m_temp.File("stderr.txt"));
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        SCOPED_TRACE(text);
        EXPECT_EQ(!StepsOf(text).empty(), c.bLine);
        if (!c.bTerminal) {
            EXPECT_EQ(text.find('\r'), std::string::npos);
        }
    }
}

}  // namespace
