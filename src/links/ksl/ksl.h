#pragma once
/// The KSL radio network: the set-up of the modem (address, number of nodes, frequency), the traffic of messages to
/// and from other nodes with result codes and delivery statuses, and its supervision (readiness, counters, the last
/// delivery status and its listeners). One processor task (`CKslProcess`) stands behind these functions.
///
/// The network signals readiness only through the processor's frame layer, which nothing drives: the interface stays
/// not ready, so every message sent ends with status 5 and "err_init". The communicators configure it at every start.
///
/// Any thread: `_lock` of the interface's state guards the settings, the counters, the last status and the message
/// times; the events are kernel events; the queues lock themselves.
#include <cstdint>
#include <string>
#include <vector>

#include "facades/links.h"

namespace ksl {

/// The seven values handed to the processor.
struct Settings {
    std::uint32_t network = 0;  ///< 16-bit network address
    std::uint32_t node = 0;     ///< 8-bit node address
    std::uint32_t master = 0;   ///< 0 or 1
    std::uint32_t nodesCount = 0;
    std::uint32_t frequency = 0;  ///< channel number
    std::uint32_t extra1 = 0;     ///< stored and handed on; nobody uses it
    std::uint32_t extra2 = 0;
};

/// A node's address as a message carries it: network address in the low 16 bits, node address above.
std::uint32_t nodeAddress(std::uint16_t network, std::uint8_t node);

/// The element of the processor's queues; it owns its data.
struct Message {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t kind = 0;
    std::uint16_t tag = 0;
};

/// Delivery status codes.
enum StatusCode : std::int32_t {
    kOk = 0,
    kOutputQueueFull = 1,
    kInputQueueFull = 2,
    kNotDelivered = 3,
    kActivityTimeout = 4,
    kServiceNotAvailable = 5,
};
struct Status {
    std::int32_t code = kOk;
    std::uint32_t detail = 0;
};

class IStatusListener {
public:
    virtual void onStatus(const Status& status) = 0;

protected:
    ~IStatusListener() = default;
};

/// The six counters of the service screen.
struct Statistics {
    std::uint32_t received = 0;
    std::uint32_t attempts = 0;
    std::uint32_t delivered = 0;
    std::uint32_t notDelivered = 0;
    std::uint32_t activityTimeouts = 0;
    std::uint32_t queueRefusals = 0;
};

/// "okey", "err_o_que_o", ...; "??" for a code without a name.
std::string resultName(int code);
/// "ok", "oq_full", ...; "unknown" for any code outside 0 to 5.
std::string statusName(int code);

// Set-up; the facade has the rest.
void setExtra1(std::uint8_t value);
void setExtra2(std::uint8_t value);
/// Back to the set-up state with the current values, and the processor initialised with them again.
Result reInit();
/// The network answered after an initialisation: the set-up is finished.
void readySignal();
/// Waits for the end of the set-up. @param seconds  negative waits without limit
Result waitReady(double seconds);
Address getAddress();
Settings getSettings();
/// The interface's own initialisation (nothing to do).
Result initialize();
/// Starts the processor task, or resumes it when suspended; `suspend` parks it at its next wait.
Result start();
void suspend();

bool isSetupStarted();
bool isSetupFinished();
/// The set-up is finished and the processor task runs unsuspended.
bool isReady();
/// The last queued message was delivered.
bool isSendFinished();
/// A message was taken less than 2 s ago, and no delivery failure or activity time-out was reported since.
bool hasFreshMessage();
double timeSinceMessage();  ///< s
std::uint32_t inputQueueSize();
std::uint32_t outputQueueSize();

/// Queues a message for a node (253 bytes at most: more throws kernel::Error "ksl::sendMessage(len>253)!!!").
Result sendMessage(std::uint32_t destination, const std::uint8_t* data, std::uint32_t length, std::uint32_t kind,
                   std::uint16_t tag);
/// Takes the oldest received message, waiting at most `seconds` (negative: without limit).
Result waitMessage(std::uint32_t& source, std::vector<std::uint8_t>& data, double seconds);

Statistics getStatistics();
/// Zeroes every counter but the queue refusals; the last status becomes −1.
void resetStatistics();
/// Records the status, counts a failed delivery or an activity time-out, and tells every listener in order.
void reportStatus(const Status& status);
Status getLastStatus();
void clearLastStatus();
void addStatusListener(IStatusListener* listener);

}  // namespace ksl
