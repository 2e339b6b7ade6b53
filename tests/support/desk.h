#pragma once
/// The system on a desk: the stand switch, the demo's database and dictionaries, and a node that makes its own SYNC,
/// no adapter; with the list of threads that a shut-down must not leave behind, and the roles of distributed traction
/// and virtual coupling that its tests start it in. Simulated time only.
#include <algorithm>
#include <ostream>
#include <string>

#include "facades/rt.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kelvo/kelvo.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "platform/simulated/scheduler.h"
#include "support/installation.h"

namespace kelvo::test {

/// A role that the driver chooses in the start wizard: a case of a table derives from it and adds fields of its own.
struct DeskRole {
    const char* name;  // the case's name
    int rtMode;        // 1 off, 2 master, 3 slave
    int virtualMode;   // 0 off, 1 leading, 2 following
};

/// A case by its name in the test's output. An operator, not a PrintTo: the test library's own PrintTo would win over
/// one of the base for a case that derives from it.
inline std::ostream& operator<<(std::ostream& out, const DeskRole& role) {
    return out << role.name;
}

class DeskFixture : public InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        putDemoDatabase();
        putDemoDictionaries();
        put("data/stand.ini", "");
        put("data/driver.ini", "syncsrv enable\r\n");
    }
    /// Starts the system and lets its wizard complete: 8 s later it drives. @return the host's main object
    static kelvo::IKelvo* startSystem() {
        kelvo::IKelvo* system = newObject();
        system->start();
        os::delay(5.0);
        ui::wizard::completion().set();
        os::delay(3.0);
        return system;
    }
    /// Starts the system and, 5 s later, does what the wizard does for the driver's choice of a role before it lets
    /// the start go on. @return the host's main object
    static kelvo::IKelvo* startSystemAs(const DeskRole& role) {
        kelvo::IKelvo* system = newObject();
        system->start();
        os::delay(5.0);
        rt::restoreMode(role.rtMode, false);
        if (role.virtualMode != 0) virtrt::restoreMode(role.virtualMode);
        ui::wizard::completion().set();
        return system;
    }
    /// The threads of the simulation other than the test's own, one line each.
    static std::string otherThreads() {
        std::string rest;
        const std::string all = platform::Scheduler::instance().describe();
        std::size_t from = 0;
        while (from < all.size()) {
            const std::size_t end = std::min(all.find('\n', from), all.size());
            const std::string line = all.substr(from, end - from);
            if (!line.empty() && line.find(": running") == std::string::npos) rest += line + "\n";
            from = end + 1;
        }
        return rest;
    }
};

}  // namespace kelvo::test
