#pragma once
/// The system on a desk: the stand switch, the demo's database and dictionaries, and a node that makes its own SYNC,
/// no adapter; with the list of threads that a shut-down must not leave behind. Simulated time only.
#include <algorithm>
#include <string>

#include "facades/ui.h"
#include "kelvo/kelvo.h"
#include "kernel/time/clock.h"
#include "platform/simulated/scheduler.h"
#include "support/installation.h"

namespace kelvo::test {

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
