/*
 * Writes and reads one part record as text and prints a labelled dump of it. All three walk the
 * sets through the header's one visitor, so what print writes, scan reads back in the same order,
 * with the id before the sets and the descriptor after them. The station list is a plain vector,
 * so each walk chooses another way to handle it at compile time.
 */
#include "storage/route/cont_part.h"

#include <array>
#include <istream>
#include <ostream>
#include <type_traits>
#include <vector>

namespace {
// Matched to the sets by position alone: the label at index n goes with the n-th set that
// _visitSets passes. A set added or moved there needs the same change here, or the dump names the
// wrong sets.
constexpr std::array<const char*, 20> kLabels{
    "chuProfiles =",       "m_chuPlans=",      " m_secVelLimits=",   " m_secNeutralCells=",    " m_secDangerCells=",
    " m_secCheckBreaks=",  " m_spoSvetofors=", " m_spoStations=",    " m_spoPereezds=",        " m_spoPonabs=",
    " m_spoTrGenerSAUTs=", " m_spoBridges=",   " m_spoTunnels=",     " m_spoDangerousPlaces=", " m_spoCrossings=",
    " m_spoGasPipelines=", " m_spoViaducts=",  " m_spoAlarmPlaces=", " m_secFallPlaces=",      " m_spoGPSCorrections="};
using Stations = std::vector<CStationTemp>;

template <class Set>
constexpr bool isStations = std::is_same_v<std::decay_t<Set>, Stations>;
}  // namespace

CContPart::CContPart() = default;
CContPart::CContPart(const CContPart& other) = default;
CContPart& CContPart::operator=(const CContPart& other) = default;
CContPart::~CContPart() = default;

void CContPart::print(std::ostream& os) const {
    os << id << std::endl;
    _visitSets(
        [&os](const auto& set) {
            if constexpr (isStations<decltype(set)>) {
                storage::detail::printText(os, set);
            } else {
                set.print(os);
            }
        },
        *this);
    os << m_ContPartDescr;
}

void CContPart::scan(std::istream& is) {
    is >> id;
    _visitSets(
        [&is](auto& set) {
            // The visitor cannot be stopped midway, so after a failed read the remaining calls
            // return at once and leave their sets as they were.
            if (!is) return;
            if constexpr (isStations<decltype(set)>) {
                storage::detail::scanText(is, set);
            } else {
                set.scan(is);
            }
        },
        *this);
    if (!is) return;
    is >> m_ContPartDescr;
    m_ContPartDescr.setId(id);
}

void CContPart::_print(std::ostream& os, int depth) const {
    printable::tab(os, depth);
    os << "[CContPart]" << std::endl;
    printable::tab(os, depth + 1);
    os << "id=" << id << std::endl;
    std::size_t label = 0;
    _visitSets(
        [&](const auto& set) {
            // The counter moves once per set, in both branches, to keep labels and sets in step.
            printable::newLine(os, depth + 1, kLabels[label++]);
            if constexpr (isStations<decltype(set)>) {
                // The station list has no heading of its own.
                for (const CStationTemp& s : set) s.Print(os, depth + 1);
            } else {
                printable::tab(os, depth + 1);
                set._print(os, depth + 1);
            }
        },
        *this);
    printable::newLine(os, depth + 1, " m_ContPartDescr=");
    printable::tab(os, depth + 1);
    m_ContPartDescr._print(os, depth + 1);
}
