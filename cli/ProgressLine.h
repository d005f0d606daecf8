#pragma once
// The line a long step of the command line redraws on a terminal: a bar, the share done, what
// is being done, the rate and the time left, then a last line with the time it took. The
// share, the bytes and the rows shown never go back, whatever the figures they are given do.
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace tarnwick {

// How far a step has got, as its owner measures it.
struct STProgressFigures {
    double dShare = 0;     // 0 to 1
    std::string strWhat;   // what is being done
    uint64_t nBytes = 0;   // for the rate in MB/s (none while 0)
    uint64_t nRows = 0;    // for the rate in rows/s (none while 0)
};

class CProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // label names the step ("recovery", "SQLite", ...); width: the terminal's columns, the
    // line stays one shorter so that a carriage return goes back to its start.
    CProgressLine(std::ostream& out, std::string label, size_t width, Clock::time_point start = Clock::now());
    CProgressLine(const CProgressLine&) = delete;
    CProgressLine& operator=(const CProgressLine&) = delete;

    void Draw(const STProgressFigures& figures, Clock::time_point now = Clock::now());
    // The last line, left standing: 100 % when the step finished, else the share it reached,
    // with how it ended ("stopped", "failed").
    void Finish(const STProgressFigures& figures, const std::string& ending, Clock::time_point now = Clock::now());

    // The text of a line (without the carriage return), for Draw and the tests.
    std::string Format(const STProgressFigures& figures, double seconds, bool last) const;

private:
    // The figures as shown: never below what was shown before.
    STProgressFigures Shown(const STProgressFigures& figures);
    void Put(const std::string& line);

    std::ostream& m_out;
    std::string m_strLabel;
    size_t m_nWidth;
    Clock::time_point m_start;
    STProgressFigures m_shown;
    size_t m_nLastLength = 0;
};

}  // namespace tarnwick
