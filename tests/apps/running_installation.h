#pragma once
// The whole system of an installation, running in the test's process from the installation's program folder, as the
// fixtures of the runs on the stand hold it from their SetUp to their TearDown.
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "host/installation.h"
#include "host/library_cab.h"

namespace host::test {

/// Steps into the installation's program folder, where the system finds its files, and starts the system there; on
/// going, shuts the system down and steps back into the folder the test was in. The installation outlives it.
class RunningInstallation {
public:
    explicit RunningInstallation(const Installation& installation) : _folder(installation.programDirectory()) {}

private:
    /// The working directory while it lives; the one before, again once it goes.
    class WorkingDirectory {
    public:
        explicit WorkingDirectory(const std::filesystem::path& folder) : _previous(std::filesystem::current_path()) {
            std::filesystem::current_path(folder);
        }
        ~WorkingDirectory() {
            std::error_code error;
            std::filesystem::current_path(_previous, error);
            if (error) ADD_FAILURE() << "no way back to " << _previous << ": " << error.message();
        }
        WorkingDirectory(const WorkingDirectory&) = delete;
        WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    private:
        std::filesystem::path _previous;
    };

    WorkingDirectory _folder;  // first in and last out: the system starts and shuts down in the program folder
    RunningSystem _system;
};

}  // namespace host::test
