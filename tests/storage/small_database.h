#pragma once
/// A small on-board route database written into a temporary installation: tables as text, parts made in code and
/// written in their file form, and description files that match them (or not, as a test arranges).
#include <sstream>
#include <string>
#include <vector>

#include "kernel/util/file_list.h"
#include "storage/loading/database.h"
#include "storage/route/cont_part.h"
#include "support/installation.h"

namespace kelvo::test {

class SmallDatabase : public InstallationFixture {
protected:
    /// A part of `length` m with a profile and one limit over it, and stations (id, coordinate in the part).
    static CContPart part(int id, double length, std::vector<std::pair<int, double>> stations) {
        CContPart p;
        p.id = id;
        p.chuProfiles.add(storage::CProfilChunk(0.0, 100));
        p.m_chuPlans.add(storage::CPlanChunk(0.0, 0.0));
        p.m_secVelLimits.add(storage::CVelLim(0.0, length, 60.0 / 3.6, {}));
        p.m_spoSvetofors.add(storage::CSvetofor(length / 2, 0.0, 0, ""));
        for (const auto& [station, x] : stations) {
            CStationTemp s;
            s.Id = station;
            s.setBeginCoord(x);
            p.m_spoStations.push_back(s);
        }
        p.m_ContPartDescr = storage::SContPartDescr(id, 0.0, 100 * id, 1, length, 100 * id + 9, 10);
        return p;
    }

    void putPart(const CContPart& p) const {
        std::ostringstream text;
        p.print(text);
        put("data/cp" + std::to_string(p.id) + ".dat", text.str());
    }

    /// Four stations, one route of the given parts (id by SeqN) and one work division from station 1 to 3, a default
    /// run 10001 with schedule 7.
    void putTables(const std::vector<int>& partsBySeqN) const {
        put("data/Stations.dat",
            "4\n1\t101000\t5\tAlpha\n2\t102000\t4\tBeta\n3\t103000\t5\tGamma\n4\t104000\t5\tDelta\n");
        put("data/Routes.dat", "1\n1\t5\tAlpha\n");
        put("data/wd.dat", "1\n1\t1\t1\t3\n");
        std::string bind = std::to_string(partsBySeqN.size()) + "\n";
        for (std::size_t i = 0; i < partsBySeqN.size(); ++i)
            bind += "1\t" + std::to_string(partsBySeqN[i]) + "\t" + std::to_string(i + 1) + "\n";
        put("data/bind.dat", bind);
        put("data/SchedBnd.dat", "1\n7\t10001\t1\t0\n");
        put("data/Sched.dat", "3\n7\t1\t0\t0\tx\n7\t2\t600\t660\t-\n7\t3\t1200\t1200\tx\n");
        std::string list = std::to_string(partsBySeqN.size()) + "\n";
        for (const int id : partsBySeqN) list += std::to_string(id) + "\t1000\t1\t1\t2\t1\n";
        put("data/cpdesrs.dat", list);
    }

    /// The parts 1 to 3 of 1000, 2000.5 and 1500 m, stations 1 in part 1 and 2 at the joint of 2 and 3, station 3 in
    /// part 3, described with check 1 and loaded.
    void putThreeParts() const {
        putPart(part(1, 1000.0, {{1, 100.0}}));
        putPart(part(2, 2000.5, {{2, 2000.5}}));
        putPart(part(3, 1500.0, {{2, 0.0}, {3, 1200.0}}));
        putTables({1, 2, 3});
        describeDatabase(1);
    }
};

}  // namespace kelvo::test
