#pragma once
/// The SDO test tasks of the CAN menu: each repeats one SDO upload or download once a second against a fixed node
/// and object and counts requests, errors and (uploads) changes of the data read. Four places hold at most one task
/// each: A the uploads CSDO1, CSDO2, CSDO4-CSDO8; B the downloads CSDO3, CSDO9-CSDO11; C the uploads of the unit
/// "БИ1" (node 47); D its downloads. Choosing any test of a busy place stops the task there and starts nothing.
/// Six tests run against the test CANopen driver "tstcopen", made on the CAN test adapter on request.
///
/// Threads: each task on its own thread; the switches and status texts in the user-interface task, reading atomic
/// counters.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canopen/node/icanopen.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "ui/core/keys.h"

namespace ui {

class CUIScreen;

/// What one SDO test does.
struct SdoTestSpec {
    enum class Driver { Layer, Test };
    enum class Place { A, B, C, D };
    const char* name;  ///< the task's name
    Place place;
    Driver driver;
    std::int32_t node;
    std::int32_t index;
    std::int32_t subIndex;
    std::int32_t type;  ///< SDO transfer type of the CANopen driver
};

/// The common part of the two kinds: a step once a second whose pause ends at once on `halt`.
class SdoTestProcess : public LoopProcess {
public:
    SdoTestProcess(const SdoTestSpec& spec, canopen::ICanopen& driver);
    /// Asks the task to stop and wakes its pause.
    void halt();

    std::uint32_t requests() const { return _requests.load(); }
    std::uint32_t errors() const { return _errors.load(); }

protected:
    void pause();

    SdoTestSpec _spec;
    canopen::ICanopen& _driver;
    std::atomic<std::uint32_t> _requests{0};
    std::atomic<std::uint32_t> _errors{0};

private:
    os::CEvent _wake;
};

class SdoUploadTestProcess final : public SdoTestProcess {
public:
    using SdoTestProcess::SdoTestProcess;

    std::uint32_t dataChanges() const { return _changes.load(); }
    /// The length of the last successful upload; -1 before the first.
    std::int32_t previousLength() const { return _previousLength.load(); }
    void resetCounts();

protected:
    void code() override;

private:
    static constexpr std::size_t kCompared = 16;
    static constexpr std::int32_t kBufferSize = 8192;

    std::atomic<std::uint32_t> _changes{0};
    std::atomic<std::int32_t> _previousLength{-1};
    std::uint8_t _previous[kCompared] = {};
    std::vector<std::uint8_t> _buffer = std::vector<std::uint8_t>(kBufferSize);
};

class SdoDownloadTestProcess final : public SdoTestProcess {
public:
    SdoDownloadTestProcess(const SdoTestSpec& spec, canopen::ICanopen& driver, std::vector<std::uint8_t> data);
    void resetCounts();

protected:
    void code() override;

private:
    std::vector<std::uint8_t> _data;
};

/// The tests, by task name.
enum class SdoTest {
    Csdo1,
    Csdo2,
    Csdo3,
    Csdo4,
    Csdo5,
    Csdo6,
    Csdo7,
    Csdo8,
    Csdo9,
    Csdo10,
    Csdo11,
    ExpUploadBi7,
    SeqUploadBi7,
    BlockUploadBi7,
    ExpDownloadBi7,
    SeqDownloadBi7,
    BlockDownloadBi7,
};

/// Switch function of a test: with `request` it stops the task of its place, or starts its own in the empty place
/// (nothing without its driver, and CSDO3 nothing without its password setting). @return the place holds a task
bool toggleSdoTest(SdoTest test, bool request);

/// Status texts of the places: A or C for uploads, B or D for downloads; key 5 (`Key::List`) zeroes the counts.
std::string sdoUploadTestStatus(SdoTestSpec::Place place, Key key);
std::string sdoDownloadTestStatus(SdoTestSpec::Place place, Key key);

/// The task of a place; null when empty.
SdoTestProcess* sdoTestTask(SdoTestSpec::Place place);

/// The value of the unit's test password that CSDO3 writes: the setting "CanTest"/"UnitTestPassword" of the main
/// settings, a 32-bit unsigned number; none while it is unset or not a number. Never logged or shown.
std::optional<std::uint32_t> unitTestPassword();

/// Switch function of "CanOpen": makes the test CANopen driver on the CAN test adapter (opening the adapter
/// first) and appends its CANopen menu to "CanOpen Tst"; a second request says that only a restart removes it.
/// @return the test driver exists
bool toggleTestCanopenNode(bool request);
/// The test driver; null before "CanOpen".
canopen::ICanopen* testCanopenNode();
/// The menu "CanOpen Tst" of the tree built last; the test driver's menu goes there.
void setCanOpenTestMenu(CUIScreen* menu);

/// Stops and deletes every SDO test task and stops the test driver; part of the CAN tests' shut-down.
void stopSdoTests();

}  // namespace ui
