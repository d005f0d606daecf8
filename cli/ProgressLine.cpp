#include "ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tarnwick {

namespace {

constexpr size_t kBarWidth = 20;

std::string Bar(double share) {
    const size_t filled = static_cast<size_t>(share * kBarWidth);
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
}

std::string Duration(double seconds) {
    char text[32];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else {
        const auto whole = static_cast<long long>(seconds + 0.5);
        if (whole < 3600)
            std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
        else
            std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return text;
}

std::string Rate(double count, double seconds, const char* unit, double scale) {
    char text[48];
    const double rate = count / scale / seconds;
    std::snprintf(text, sizeof text, rate >= 100 ? "%.0f %s" : "%.1f %s", rate, unit);
    return text;
}

}  // namespace

CProgressLine::CProgressLine(std::ostream& out, std::string label, size_t width, Clock::time_point start)
    : m_out(out), m_strLabel(std::move(label)), m_nWidth(width), m_start(start) {}

STProgressFigures CProgressLine::Shown(const STProgressFigures& figures) {
    m_shown.dShare = std::clamp(std::max(m_shown.dShare, figures.dShare), 0.0, 1.0);
    m_shown.nBytes = std::max(m_shown.nBytes, figures.nBytes);
    m_shown.nRows = std::max(m_shown.nRows, figures.nRows);
    m_shown.strWhat = figures.strWhat;
    return m_shown;
}

std::string CProgressLine::Format(const STProgressFigures& figures, double seconds, bool last) const {
    // A step still running is never shown done: what follows its last row still takes time.
    const double share = last ? figures.dShare : std::min(figures.dShare, 0.99);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(std::floor(share * 100)));
    // The figures a user looks for come first: a narrow terminal cuts the end of the line.
    std::string line = m_strLabel + " " + Bar(share) + " " + percent;
    std::vector<std::string> parts;
    if (last) parts.push_back("in " + Duration(seconds));
    else if (share >= 0.01 && seconds >= 1) parts.push_back(Duration(seconds * (1 - share) / share) + " left");
    if (seconds > 0.05) {
        std::string rates;
        if (figures.nBytes) rates = Rate(double(figures.nBytes), seconds, "MB/s", 1024.0 * 1024.0);
        if (figures.nRows) rates += (rates.empty() ? "" : ", ") + Rate(double(figures.nRows), seconds, "rows/s", 1.0);
        if (!rates.empty()) parts.push_back(rates);
    }
    if (!figures.strWhat.empty()) parts.push_back(figures.strWhat);
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? " | " : "  ") + parts[i];
    // A line longer than the terminal wraps, and a carriage return no longer returns to its start.
    if (m_nWidth > 1 && line.size() > m_nWidth - 1) line.resize(m_nWidth - 1);
    return line;
}

void CProgressLine::Put(const std::string& line) {
    std::string padded = line;
    if (padded.size() < m_nLastLength) padded.append(m_nLastLength - padded.size(), ' ');
    m_out << '\r' << padded << std::flush;
    m_nLastLength = line.size();
}

void CProgressLine::Draw(const STProgressFigures& figures, Clock::time_point now) {
    Put(Format(Shown(figures), std::chrono::duration<double>(now - m_start).count(), false));
}

void CProgressLine::Finish(const STProgressFigures& figures, const std::string& ending, Clock::time_point now) {
    STProgressFigures last = Shown(figures);
    if (ending.empty()) last.dShare = 1.0;
    last.strWhat = ending.empty() ? last.strWhat : ending;
    Put(Format(last, std::chrono::duration<double>(now - m_start).count(), true));
    m_out << '\n' << std::flush;
}

}  // namespace tarnwick
