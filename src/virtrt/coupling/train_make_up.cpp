/*
 * Packs the own train's make-up into a nine-byte block, sends it as three commands and rebuilds
 * the partner's make-up from the three that come in. On the sending side a saved train marks the
 * parameter changed, buildSequence moves it to sending and reads the train at that moment, and the
 * acknowledgement makes it synchronised. On the receiving side positionOf places the commands by
 * their code, and onSequence decodes them and replaces the stored copy under the lock. Encoder and
 * decoder must go through the fields in the same order, as nothing in the block marks them.
 */
#include "virtrt/coupling/train_make_up.h"

#include <algorithm>
#include <cmath>

#include "facades/controller.h"
#include "integrator/train/train.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/number_text.h"
#include "links/sync/sync_managers.h"
#include "links/sync/units/wire.h"
#include "rt/connection/connection.h"
#include "rt/messages/bit_fields.h"
#include "storage/limits/vlims.h"
#include "virtrt/coupling/gen_info.h"

namespace virtrt {

namespace {

// The parameter id doubles as the code of the first command: buildSequence adds 0 to 2 to it and
// positionOf subtracts it again, so another id moves the three codes on the wire too.
constexpr links::SyncParamRow kMakeUpRow{50, 32, 40, true, false, 0};
constexpr double kTonne = 1000.0;           // kg
constexpr double kConditionalCoach = 14.0;  // m
constexpr double kKmh = 1.0 / 3.6;          // m/s

// The speed width is used twice, so the block takes 14 + 8 + 8 + 10 + 8 + 3 + 3 + 8 + 8 + 2 = 72
// bits, exactly its 9 bytes. A field that grows has to take its bits from the spare ones or from
// another field.
constexpr std::uint32_t kWeightBits = 14, kLengthBits = 8, kCoachBits = 8, kAxleBits = 10, kBrakesOutBits = 8,
                        kSectionBits = 3, kTypeBits = 3, kSpeedBits = 8, kSpareBits = 2;

// A value that does not fit goes out as the nearest one that does: 9 sections in 3 bits become 7,
// a negative count becomes 0.
std::uint32_t clamped(long long value, std::uint32_t bits) {
    return static_cast<std::uint32_t>(std::clamp<long long>(value, 0, (1LL << bits) - 1));
}

std::uint32_t nearestClamped(double value, std::uint32_t bits) {
    return clamped(links::wire::nearest(value), bits);
}

}  // namespace

std::array<std::uint8_t, kMakeUpBlockSize> encodeMakeUp(const VirtrtMakeUp& m) {
    std::array<std::uint8_t, kMakeUpBlockSize> block{};
    util::bitstream stream{block.data(), static_cast<std::uint32_t>(block.size()), 0};
    using rt::bits::put;
    put(stream, nearestClamped(m.consistWeight / kTonne, kWeightBits), kWeightBits);
    // A length of 800 m is 57.14 conditional coaches, goes out as 57 and is read back as 798 m.
    put(stream, nearestClamped(m.consistLength / kConditionalCoach, kLengthBits), kLengthBits);
    put(stream, clamped(m.coaches, kCoachBits), kCoachBits);
    put(stream, clamped(m.axles, kAxleBits), kAxleBits);
    put(stream, clamped(m.brakesOut, kBrakesOutBits), kBrakesOutBits);
    put(stream, clamped(m.sections, kSectionBits), kSectionBits);
    // The shift by one lets type -1 travel as 0, so -1 to 6 survive the trip and anything higher
    // arrives as 6. Adding 1LL does the sum in 64 bits, out of reach of int overflow.
    put(stream, clamped(m.trainType + 1LL, kTypeBits), kTypeBits);
    put(stream, nearestClamped(m.maxVLim / kKmh, kSpeedBits), kSpeedBits);
    put(stream, nearestClamped(m.yellowMaxV / kKmh, kSpeedBits), kSpeedBits);
    rt::bits::putZero(stream, kSpareBits);
    return block;
}

VirtrtMakeUp decodeMakeUp(const std::array<std::uint8_t, kMakeUpBlockSize>& block) {
    // The stream works on a local copy, which leaves the caller's const block untouched.
    std::array<std::uint8_t, kMakeUpBlockSize> copy = block;
    util::bitstream stream{copy.data(), static_cast<std::uint32_t>(copy.size()), 0};
    using rt::bits::take;
    VirtrtMakeUp m;
    m.consistWeight = take(stream, kWeightBits) * kTonne;
    m.consistLength = take(stream, kLengthBits) * kConditionalCoach;
    m.coaches = static_cast<int>(take(stream, kCoachBits));
    m.axles = static_cast<int>(take(stream, kAxleBits));
    m.brakesOut = static_cast<int>(take(stream, kBrakesOutBits));
    m.sections = static_cast<int>(take(stream, kSectionBits));
    m.trainType = static_cast<int>(take(stream, kTypeBits)) - 1;
    m.maxVLim = take(stream, kSpeedBits) * kKmh;
    m.yellowMaxV = take(stream, kSpeedBits) * kKmh;
    return m;
}

// --- sender ---

VirtrtTrainSnd& VirtrtTrainSnd::instance() {
    static VirtrtTrainSnd sender;
    return sender;
}

void VirtrtTrainSnd::registerSync(rt::CRTCommandChannel& communicator) {
    communicator.addSender(this);
    rt::CRTConnection::instance().addSyncObject(this);
    // The listener base is private, so this conversion compiles only inside the class.
    integrator::train::main().addListener(this);
    links::CSyncSendMgr::instance().addParam(kMakeUpRow);
}

VirtrtMakeUp VirtrtTrainSnd::present() {
    CTrain& train = integrator::train::main();
    VirtrtMakeUp m;
    m.consistWeight = train.consistWeight();
    // encodeMakeUp divides by the same 14 m, so a whole count crosses the link without a rounding
    // loss.
    m.consistLength = train.getUslVagonCount() * kConditionalCoach;
    m.coaches = train.getCoachCount();
    m.axles = train.getAxes();
    m.brakesOut = train.getVansBrakeOut();
    // The number of sections the locomotive has; the "SectNumber" of the identity is the section's own number.
    m.sections = controller::amountLocoSections();
    m.trainType = integrator::train::single().trainType();
    m.maxVLim = storage::vlims::getMaxVLim();
    m.yellowMaxV = storage::vlims::getYellowMaxV();
    return m;
}

// The mass is ignored, because present() reads the whole make-up again when the sequence is built;
// several saves before that end in one sequence with the latest values.
void VirtrtTrainSnd::onTrainChanged(double) {
    links::CSyncSendMgr::instance().setChanged(kMakeUpRow.id, true);
}

bool VirtrtTrainSnd::buildSequence(std::vector<rt::CmdId>& sequence) {
    auto& manager = links::CSyncSendMgr::instance();
    if (!manager.isChanged(kMakeUpRow.id)) return false;
    // Goes before present(): a train saved while the block is being filled then marks the
    // parameter changed again, and checkCurrentCommandSeq drops the sequence. Set afterwards, it
    // would wipe out that mark and the old values would pass as current.
    manager.setSending(kMakeUpRow.id);
    const auto block = encodeMakeUp(present());
    sequence.clear();
    // Command i carries block bytes 3i to 3i + 2, so code 51 holds bytes 3, 4 and 5.
    for (std::size_t i = 0; i < 3; ++i)
        sequence.push_back(rt::makeCmdId(static_cast<std::uint8_t>(kMakeUpRow.id + static_cast<int>(i)), block[3 * i],
                                         block[3 * i + 1], block[3 * i + 2]));
    priority = kPriority;
    holdPriority = kHold;
    return true;
}

int VirtrtTrainSnd::checkCurrentCommandSeq() {
    // Saved again meanwhile: the next round sends the new make-up.
    return links::CSyncSendMgr::instance().isSending(kMakeUpRow.id) ? StillValid : Obsolete;
}

void VirtrtTrainSnd::onSequenceAcked() {
    links::CSyncSendMgr::instance().setSynchronized(kMakeUpRow.id);
}

// --- receiver ---

VirtrtTrainRcv& VirtrtTrainRcv::instance() {
    static VirtrtTrainRcv receiver;
    return receiver;
}

// The limits start at the speed that restricts nothing; the zeros of a plain VirtrtMakeUp would
// read as an order to stand.
VirtrtTrainRcv::VirtrtTrainRcv() {
    _makeUp.maxVLim = kNoPartnerSpeed;
    _makeUp.yellowMaxV = kNoPartnerSpeed;
}

void VirtrtTrainRcv::registerSync(rt::CRTCommandChannel& communicator) {
    communicator.addReceiver(this);
    rt::CRTConnection::instance().addSyncObject(this);
    links::CSyncRecvMgr::instance().addParam(kMakeUpRow);
}

bool VirtrtTrainRcv::received() {
    os::Lock lock(_lock);
    return _received;
}

// The getters lock one at a time, so a weight and a length read one after the other may belong to
// two different make-ups if a sequence arrives in between.
double VirtrtTrainRcv::consistWeight() {
    os::Lock lock(_lock);
    return _makeUp.consistWeight;
}

double VirtrtTrainRcv::consistLength() {
    os::Lock lock(_lock);
    return _makeUp.consistLength;
}

int VirtrtTrainRcv::sections() {
    os::Lock lock(_lock);
    return _makeUp.sections;
}

// Takes no lock here, as sections() does so itself. Two sections give 192000 kg, and locoLength()
// gives 35.004 m for them.
double VirtrtTrainRcv::locoWeight() {
    return sections() * kSectionWeight;
}

double VirtrtTrainRcv::locoLength() {
    return sections() * kSectionLength;
}

// The place follows from the code alone, not from how many commands were collected: 50, 51 and 52
// give 0, 1 and 2, and 52 closes the sequence. A foreign code gives -1 and leaves last as it was.
int VirtrtTrainRcv::positionOf(const rt::CmdId& id, std::size_t, bool& last) {
    const int place = id.code() - kMakeUpRow.id;
    if (place < 0 || place > 2) return -1;
    last = place == 2;
    return place;
}

void VirtrtTrainRcv::onSequence(const std::vector<rt::CmdId>& received) {
    std::array<std::uint8_t, kMakeUpBlockSize> block{};
    // Byte 0 of a command is its code, hence b + 1. A command absent from a short sequence leaves
    // its three bytes at zero.
    for (std::size_t i = 0; i < received.size() && i < 3; ++i)
        for (std::size_t b = 0; b < 3; ++b) block[3 * i + b] = received[i].bytes[b + 1];
    const VirtrtMakeUp m = decodeMakeUp(block);
    {
        // Make-up and flag change under one lock, so whoever sees received() true finds decoded
        // values. The logging below uses the local copy and does not hold up the getters.
        os::Lock lock(_lock);
        _makeUp = m;
        _received = true;
    }
    logs::get(logs::Virtrt) << logs::Info << "Remote train: "
                            << " weight " << links::wire::nearest(m.consistWeight / kTonne) << " len "
                            << links::wire::nearest(m.consistLength) << " coaches " << m.coaches << " axes " << m.axles
                            << " br out " << m.brakesOut << " loco sects " << m.sections << " type " << m.trainType
                            << " vlim " << util::speedToString(m.maxVLim, 4, 1, false) << " vyellow "
                            << util::speedToString(m.yellowMaxV, 4, 1, false) << std::endl;
    // Reported last, when the getters already return the new make-up.
    links::CSyncRecvMgr::instance().onReceived(kMakeUpRow.id);
}

}  // namespace virtrt
