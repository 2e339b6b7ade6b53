#pragma once
/// What went wrong with the files the system keeps, for the driver to be told: the writes that fail now (a full disk,
/// a file that cannot be replaced) and the start files that could not be used whole (a settings file read from its
/// other copy or replaced by the defaults, a refused train file).
///
/// A write that fails is never silent: the first failure of an episode logs at once, the episode's end logs how many
/// writes it cost, and while it lasts `failingWrites` names the file, so the driving screen can show it. Any thread;
/// one lock guards the lists.
#include <string>
#include <string_view>
#include <vector>

namespace kernel {

/// A file whose writes fail now.
struct FailingWrite {
    std::string file;  ///< as its writer names it
    int failures = 0;  ///< writes lost in this episode
    double since = 0;  ///< program s of the episode's first failure
};

/// A start file that could not be used as it was.
struct DamagedFile {
    std::string file;
    std::string consequence;  ///< what is wrong and what the system took in its place, for the log
    std::string shown;        ///< the same in a few words for the driver's screen (code page 1251), "умолч."
};

/// The outcome of a write of a file that must be kept: a failure opens or continues the file's episode, a success
/// ends it. Each opening and each end logs one line.
void noteWrite(std::string_view file, bool written);
/// The files whose last write failed, in the order their episodes began.
std::vector<FailingWrite> failingWrites();

/// The outcome of a write of a diagnostic log: logged as for `noteWrite`, once at an episode's start and once with
/// its count at its end, but kept out of `failingWrites`. A log that cannot be written loses only diagnostics, which
/// nothing the driver does depends on.
void noteLogWrite(std::string_view file, bool written);

/// A start file that could not be used whole, logged at once and kept for the start screen. A second note of the
/// same file replaces the first.
void noteDamagedFile(std::string_view file, std::string_view consequence, std::string_view shown);
std::vector<DamagedFile> damagedFiles();
/// Forgets a damaged file, once what replaced it has been written over it.
void forgetDamagedFile(std::string_view file);

/// Forgets everything noted (a new system in the same process).
void clearFileFaults();

}  // namespace kernel
