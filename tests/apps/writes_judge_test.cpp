// The fault campaign's judge of the writes counts those of the files the system keeps, whose failing it tells the
// driver; those of its diagnostic logs it only logs.
#include "host/faults/writes_judge.h"

#include <gtest/gtest.h>

namespace host::faults {
namespace {

// Names as the platform counts their writes: lower case.
TEST(WritesJudge, CountsTheWritesOfTheKeptFilesAndNotThoseOfTheDiagnosticLogs) {
    // Seed 73772: one write of the simulation-data log as it moved on to its next file, "rasp0000.log".
    for (const char* log : {"rasp0000.log", "rasp9999.log", "jou.txt", "j1234.txt", "gpscorr.txt"})
        EXPECT_FALSE(isKeptFile(log)) << log;
    // A name that only looks like a numbered log's is judged as a kept file's.
    for (const char* kept :
         {"antizavis", "~_param.swp", "train.dat", "schedeos.dat", "rasp.log", "raspx01.log", "j.txt", "jou3.txt"})
        EXPECT_TRUE(isKeptFile(kept)) << kept;
}

}  // namespace
}  // namespace host::faults
