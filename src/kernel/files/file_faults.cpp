/*
 * Turns single write results into episodes, so that a file failing again and again gives one log
 * line at the start and one at the end. File writes and log writes go through the same function
 * but into separate lists, and only the first list is handed out. Damaged files are kept apart,
 * one entry for a name, until they are forgotten. All lists share one lock, and callers receive
 * copies.
 */
#include "kernel/files/file_faults.h"

#include <algorithm>

#include "kernel/logs/log_stream.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace kernel {
namespace {

struct Faults {
    os::CCriticalSection lock;
    std::vector<FailingWrite> writes;
    std::vector<FailingWrite> logWrites;  ///< the diagnostic logs', which the driver is not shown
    std::vector<DamagedFile> damaged;
};

Faults& theFaults() {
    // Never destroyed: writers on any thread may report until the program ends.
    static auto* faults = new Faults;
    return *faults;
}

logs::CLogStream& log() {
    return logs::get(logs::App);
}

/// Opens, continues or ends the file's episode in `episodes`, and logs its start and its end.
void note(std::vector<FailingWrite>& episodes, std::string_view file, bool written, std::string_view what) {
    Faults& f = theFaults();
    int lost = 0;
    bool opened = false;
    {
        // The lock covers only the search and the change of the list. What to log is carried out
        // in `lost` and `opened`, so no other thread waits for the log output.
        os::Lock lock(f.lock);
        const auto it = std::ranges::find(episodes, file, &FailingWrite::file);
        if (written) {
            // A success with no open episode is the normal case and leaves no trace.
            if (it == episodes.end()) return;
            lost = it->failures;
            episodes.erase(it);
        } else if (it == episodes.end()) {
            episodes.push_back({std::string(file), 1, os::time()});
            opened = true;
        } else {
            // Later failures are only counted. Three failures and then a success log the error
            // once, and then "written again after 3 failed writes".
            ++it->failures;
            return;
        }
    }
    if (opened)
        log() << logs::Error << "[files] can not write " << file << ": the writes of this " << what << " fail"
              << std::endl;
    else
        log() << logs::Warn << "[files] " << file << " written again after " << lost << " failed writes" << std::endl;
}

}  // namespace

void noteWrite(std::string_view file, bool written) {
    note(theFaults().writes, file, written, "file");
}

void noteLogWrite(std::string_view file, bool written) {
    note(theFaults().logWrites, file, written, "log");
}

std::vector<FailingWrite> failingWrites() {
    Faults& f = theFaults();
    os::Lock lock(f.lock);
    // The copy is made before the lock is released, so the caller can walk it while writers go on
    // reporting.
    return f.writes;
}

void noteDamagedFile(std::string_view file, std::string_view consequence, std::string_view shown) {
    Faults& f = theFaults();
    {
        os::Lock lock(f.lock);
        // Removing the old entry first keeps one entry per file, and the renewed one moves to the
        // end of the list.
        std::erase_if(f.damaged, [&](const DamagedFile& d) { return d.file == file; });
        f.damaged.push_back({std::string(file), std::string(consequence), std::string(shown)});
    }
    log() << logs::Error << "[files] " << file << " is damaged: " << consequence << std::endl;
}

std::vector<DamagedFile> damagedFiles() {
    Faults& f = theFaults();
    os::Lock lock(f.lock);
    return f.damaged;
}

void forgetDamagedFile(std::string_view file) {
    Faults& f = theFaults();
    os::Lock lock(f.lock);
    std::erase_if(f.damaged, [&](const DamagedFile& d) { return d.file == file; });
}

void clearFileFaults() {
    Faults& f = theFaults();
    os::Lock lock(f.lock);
    f.writes.clear();
    f.logWrites.clear();
    f.damaged.clear();
}

}  // namespace kernel
