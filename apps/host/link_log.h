#pragma once
/// What a system of a pair or of a virtual coupling saw of the other over the trip, for the summary: when the
/// connection entered and left its work mode, each text of the route load on the link ("СИНХ.БАЗЫ 40%") with the
/// time it first showed, and the gap to the other train while its data were recent. Fed by the thread that plays the
/// script with every sample; not shared.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace host {

/// The link to the other locomotive or train at one moment, as the system reports it.
struct LinkState {
    bool workMode = false;  ///< the connection is in its work mode
    /// The route load's text ("СРАВН.МАРШР.", "СИНХ.БАЗЫ 40%"), UTF-8; empty while there is none.
    std::string routeLoad;
    /// m, the gap to the train ahead (from the own front to its rear) while its data are recent; none otherwise.
    std::optional<double> gapAhead;
    /// m, the gap to the train behind (from the own rear to its front) while its data are recent; none otherwise.
    std::optional<double> gapBehind;
};

class LinkLog {
public:
    /// @param time  program seconds
    void add(double time, const LinkState& state);
    /// Whether anything was seen: a system without a partner has nothing to tell.
    bool empty() const;
    /// Whether the connection was in its work mode at any sample.
    bool everInWorkMode() const { return !_workModeChanges.empty(); }
    /// "work mode of the connection from program time 612.3 s", "... left at program time 680.1 s"; "route load:
    /// СРАВН.МАРШР. at 20.0 s, СИНХ.БАЗЫ 0% at 21.5 s, ..., ended at 60.2 s"; "gap to the train ahead (while its data
    /// were recent, 14.0 s to 50.0 s): 0 m at first, 967 m at last, 0 m the least at 14.0 s".
    void print(std::ostream& out) const;

private:
    struct Gap {
        double firstTime = 0.0, firstGap = 0.0;
        double lastTime = 0.0, lastGap = 0.0;
        double leastTime = 0.0, leastGap = 0.0;
        bool seen = false;
        void add(double time, const std::optional<double>& gap);
    };
    /// Entries and leaves of the work mode, in turn: the first an entry.
    std::vector<double> _workModeChanges;
    bool _workMode = false;
    struct Text {
        double time;
        std::string text;  ///< empty: the route load ended
    };
    std::vector<Text> _routeLoad;
    Gap _ahead, _behind;
};

/// The link's state as the running system reports it (the hosts' own reading of the library).
LinkState tripLinkState();

/// The port kind that the running system's link to the other locomotive or train opens (its channel 1, section "RT"
/// "PrimaryChannelCOMType" of the settings: 0 a serial port, 2 datagrams over UDP, any other the empty device that
/// reaches nobody); none where the system has no such link, neither distributed traction nor virtual coupling.
std::optional<int> tripPartnerPortKind();

}  // namespace host
