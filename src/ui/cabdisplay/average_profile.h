#pragma once
/// The averaged track profile of the control system's display: the route's many short profile elements merged into
/// fewer, longer segments of mean gradient by an optimal segmentation. Every possible segment gets a score that
/// rewards length and punishes gradients that stray from the segment's mean; dynamic programming over the elements
/// of a window finds the segmentation with the highest total. The state is kept between steps: elements behind the
/// train are dropped, new ones ahead appended, and the kept best paths reused.
///
/// Not thread-safe: the figure supplier's task owns it.
#include <cstdint>
#include <deque>
#include <vector>

namespace ui {

/// A profile element or a merged run of elements.
struct ProfileSpan {
    double start = 0.0;  ///< m
    double end = 0.0;    ///< m
    int gradient = 0;    ///< hundredths of a per mille, positive rising with the coordinate
};

struct AvgSegment {
    double start = 0.0;
    double end = 0.0;
    int gradient = 0;  ///< hundredths of a per mille
    double score = 0.0;
    int count = 0;  ///< raw spans merged
};

/// The best segmentation found for the first j raw spans.
struct SegmentationPath {
    std::deque<AvgSegment> segments;
    double total = 0.0;
};

/// Where the elements come from: the route database's profile, or a test's list.
class IProfileSource {
public:
    virtual int size() = 0;
    /// -1 when x lies outside the profile.
    virtual int findIndex(double x) = 0;
    virtual ProfileSpan byIndex(int i) = 0;

protected:
    ~IProfileSource() = default;
};

/// The route database's current profile.
IProfileSource& routeProfile();

/// The run `spans` (all of them) as one span: its ends and its length-weighted mean gradient, rounded as
/// trunc(mean + 0.5). A run of length 0 keeps the gradient of its first span.
ProfileSpan summarizeSpan(const ProfileSpan* spans, std::size_t count);
/// The score of merging the run into one segment; 0 for a run of length 0.
double spanScore(const ProfileSpan* spans, std::size_t count);

class AverageProfile {
public:
    static constexpr double kKeepBehind = 2000.0;     ///< m behind the window start that stay
    static constexpr double kRestartBehind = 1100.0;  ///< m behind the window start where a rebuild begins
    static constexpr double kTrimBehind = 100.0;      ///< m
    static constexpr double kLookAhead = 10000.0;     ///< m beyond the window end
    static constexpr int kMaxRecords = 20;
    static constexpr std::size_t kBufferSize = 2 + 6 * kMaxRecords;

    explicit AverageProfile(IProfileSource& profile) : _profile(profile) {}

    /// Moves the state to the window and writes the figure (header and records) into `out`.
    /// @return the figure's length in bytes
    int update(double from, double to, double x, std::uint8_t* out);
    void clear();

    const std::deque<SegmentationPath>& paths() const { return _paths; }
    const std::vector<ProfileSpan>& rawSpans() const { return _raw; }

private:
    void _trim(double keep, double trigger);
    void _extend(double lookAhead);

    IProfileSource& _profile;
    std::deque<SegmentationPath> _paths;
    std::vector<ProfileSpan> _raw;
    int _baseIndex = 0;
};

}  // namespace ui
