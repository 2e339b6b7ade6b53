#pragma once
// What the brake force regulator's journal lines tell of its pace and its force searches: the time of each regulating
// step (a call that got past the hold-off) and the candidates that each search tried. The lines of the main bit
// (on by default) give the steps; the search's detail bit adds a line for each candidate.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brake::test {

struct RegulatorJournal {
    /// One journal line, written at time t (s).
    void add(double t, std::string_view line) {
        // Both modes end their call's summary with the hold-off's answer: 0 lets the regulating step through.
        const bool summary = line.starts_with("BR: Vel0 ") || line.find("fu_ret=") != std::string_view::npos;
        if (summary) ++calls;
        if (summary && line.find(" nw_ret=0") != std::string_view::npos) steps.push_back(t);
        if (summary && line.find(" nw_ret=2") != std::string_view::npos) ++gateHeld;
        // A search opens with its arguments and writes a line after each candidate with the candidates so far; its
        // end line tells how it ended, and a search taken at once (1) or ended by its forecast (-5) ends within a
        // candidate that has no line of its own.
        if (line.find(" actA=") != std::string_view::npos) searches.push_back(0), _open = true;
        const std::size_t count = line.find(" count=");
        if (_open && count != std::string_view::npos) searches.back() = std::stoi(std::string(line.substr(count + 7)));
        const std::size_t end = line.find(" state ");
        if (_open && end != std::string_view::npos && line.find(" ==> ") != std::string_view::npos) {
            const int how = std::stoi(std::string(line.substr(end + 7)));
            if (how == 1 || how == -5) ++searches.back();
            _open = false;
        }
        // A bounded loop that ran long, or a search that ran out of candidates or ended beyond its end force.
        if (line.find("ERR while_count") != std::string_view::npos || line.find("ERR state=") != std::string_view::npos)
            errors.emplace_back(line);
    }

    /// The most candidates of one search, 0 without a search.
    int mostCandidates() const { return searches.empty() ? 0 : *std::max_element(searches.begin(), searches.end()); }

    /// The figures, with the distances between steps to the nearest 10 ms and how often each came.
    std::string report() const {
        std::map<long, int> gaps;
        for (std::size_t i = 1; i < steps.size(); ++i) ++gaps[std::lround((steps[i] - steps[i - 1]) * 100.0)];
        std::string text = fmt::format(
            "{} calls, {} regulating steps; {} force searches, at most {} candidates in one;"
            " gaps",
            calls, steps.size(), searches.size(), mostCandidates());
        for (const auto& [cs, n] : gaps) text += fmt::format(" {:.2f}s x{}", cs / 100.0, n);
        for (const std::string& line : errors) text += "\n  " + line;
        return text;
    }

    int calls = 0;                    ///< calls of either mode that got past the measurements
    int gateHeld = 0;                 ///< of them, held off by the 0.5 s gate alone
    std::vector<double> steps;        ///< s
    std::vector<int> searches;        ///< candidates tried in each search (with the detail bit)
    std::vector<std::string> errors;  ///< lines that report an overrun or a failed search

private:
    bool _open = false;  ///< a search has begun and not ended
};

}  // namespace brake::test
