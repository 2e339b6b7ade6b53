// The traction controller position over the table of working positions. The table is built on first use, so
// positions made during static initialisation of other files see it complete.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <istream>
#include <ostream>
#include <string_view>
#include <vector>

#include "facades/condevs.h"
#include "kernel/error.h"
#include "kernel/util/cp1251.h"

namespace condevs {

namespace {

constexpr double kMaxForce = 600000.0;  // N
constexpr std::size_t kMaxRowToken = 23;
// Shared by workPosition() and setwpos(), so a connection refused by either one gives the same
// error text.
constexpr std::string_view kBadEc = "ec <= 0, Unrecognized ec !!!";

/// The working positions in increasing order; on this locomotive only position 0.
const std::vector<int>& workPositions() {
    // Must stay sorted and without duplicates: maxPos() takes the last entry as the highest
    // position, and the steps search it with lower_bound and upper_bound.
    static const std::vector<int> table{0};
    return table;
}

/// The working position of an engine connection; one outside the table throws.
int workPosition(int ec) {
    // Connections count from 1 while the table counts from 0, so ec 1 reads w[0]. With the single
    // entry here, ec 1 gives position 0 and ec 2 throws.
    const auto& w = workPositions();
    if (ec <= 0 || ec > static_cast<int>(w.size())) throw kernel::Error(std::string(kBadEc));
    return w[static_cast<std::size_t>(ec - 1)];
}

std::string_view connectionName(int ec) {
    static constexpr std::array<std::string_view, 4> names{"?", "c", "cn", "n"};
    // An ec of -1, which marks a position without a known connection, is outside the array and
    // gets the same "?" as 0.
    return ec >= 0 && ec < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(ec)] : names[0];
}

/// Reads an int at the front of `text`; `fallback` when there is none.
int leadingInt(std::string_view& text, int fallback) {
    // A minus sign is accepted, but leading blanks or a plus sign are not. A number too large for
    // int also yields the fallback, and `text` moves on only after a successful read, so the
    // caller can go on to look for the next ':'.
    int value = fallback;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return fallback;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

bool skip(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

}  // namespace

pbpos::pbpos() = default;
pbpos::pbpos(type value) : _value(value) {}
pbpos::type pbpos::value() const {
    return _value;
}

// These constants repeat by hand what workPositions() holds, and workPosAmount is its size;
// nothing derives one from the other, so a change to the table has to be made here as well.
const unsigned tpos::cWorkPos1 = 0;
const unsigned tpos::cWorkPos2 = 0;
const unsigned tpos::cWorkPos3 = 0;
const int tpos::workPosAmount = 1;
const unsigned tpos::maxShunt = 0;

int tpos::maxPos() {
    return workPositions().empty() ? 0 : workPositions().back();
}
int tpos::maxEc() {
    return static_cast<int>(workPositions().size());
}
int tpos::maxFr() {
    return static_cast<int>(maxShunt);
}

tpos::tpos() = default;

tpos tpos::posBySerialNum(int p) {
    return tpos(p);
}
tpos tpos::createMaxPos() {
    // The int 0 selects the connection and fr constructor. With maxEc() at 1 the table gives
    // position 0, so the result here is the free position with ec 0.
    return tpos(maxEc(), 0);
}
tpos tpos::createUndefPos() {
    return tpos(-1);
}
tpos tpos::skipOp() {
    // The same value as createUndefPos(); isSkipOp() tests only for a negative position, so the
    // two cannot be told apart afterwards.
    return tpos(-1);
}

int tpos::fr() const {
    return _fr;
}
int tpos::pos() const {
    return _pos;
}
int tpos::ec() const {
    return _ec;
}
double tpos::force() const {
    return _force;
}

bool tpos::isFree() const {
    return _pos == 0 && _fr == 0;
}
bool tpos::isWorkPos() const {
    return _work;
}
bool tpos::isHodPos() const {
    return _work || _hod;
}
bool tpos::isSkipOp() const {
    return _pos < 0;
}
bool tpos::isMaxFr() const {
    return _fr == maxFr();
}
bool tpos::isMaxPos() const {
    return _pos == maxPos() && _fr == 0;
}
bool tpos::isUndefPos() const {
    // With only position 0 in the table, everything except 0 counts as undefined, and the step
    // methods leave such a position alone.
    return _pos < 0 || _pos > maxPos();
}
int tpos::serialNum() const {
    // The fr stages are numbered on from the highest position: with maxPos() at 0, fr 2 has serial
    // number 2.
    return _fr != 0 ? maxPos() + _fr : _pos;
}
int tpos::serialNumAlt() const {
    return isUndefPos() ? 254 : _pos + _fr;
}

// Replaces the whole object. The constructor used sets neither fr nor force, so both return to
// their member defaults whenever a step goes through here.
void tpos::setpos(int p) {
    *this = tpos(p);
}

// An ec of -1 means that the position alone does not tell the connection. Position 0 gets ec 0,
// and so does one above the table.
tpos::tpos(int p) : _pos(static_cast<std::int8_t>(p)), _hod(p == 0) {
    const auto& w = workPositions();
    if (std::find(w.begin(), w.end(), p) != w.end()) {
        _work = true;
        _ec = p == 0 ? 0 : -1;
        return;
    }
    _work = false;
    if (w.empty() || p > w.back()) {
        _ec = 0;
        return;
    }
    // Dereferencing is sound because an empty table and a p above the last entry have already
    // returned. For p = -1 the search finds 0, so ec becomes 0.
    const int firstNotBelow = *std::lower_bound(w.begin(), w.end(), p);
    _ec = firstNotBelow != 0 ? -1 : 0;
}

tpos::tpos(int ec, int fr) : _fr(static_cast<std::int16_t>(fr)), _ec(ec), _work(true), _hod(false) {
    // Throws for an unknown connection before any object exists, so callers never get a half-built
    // position.
    _pos = static_cast<std::int8_t>(workPosition(ec));
    // Position 0 is the free position, whichever connection named it.
    if (_pos == 0) {
        _ec = 0;
        _hod = true;
        _work = false;
    }
}

// The 0 has to be an int: 0.0 would select this same constructor and make it delegate to itself.
tpos::tpos(int ec, double force) : tpos(ec, 0) {
    _force = force;
}

int tpos::findPosByEc(int ec) {
    return workPosition(ec);
}

// The reverse of findPosByEc(), counting from 1: position 0 is at index 0 and gives 1. A result of
// 0 means that p is not a working position.
int tpos::findEcByPos(int p) {
    const auto& w = workPositions();
    const auto it = std::find(w.begin(), w.end(), p);
    return it == w.end() ? 0 : static_cast<int>(it - w.begin()) + 1;
}

int tpos::findEnumEcByPos(int p) {
    return p == 0 ? 0 : -1;
}

bool tpos::isValid() const {
    // Every position needs to be within the table's range; a working one must also have fr 0 and a
    // known connection, so an ec of -1 fails.
    const bool posInRange = _pos >= 0 && _pos <= maxPos();
    if (!_work) return posInRange;
    return posInRange && _fr == 0 && _ec >= 0 && _ec <= maxEc();
}

void tpos::setwpos(int ec) {
    // A connection of 0 or less is an error, whereas one above the table is ignored and leaves the
    // position unchanged.
    if (ec <= 0) throw kernel::Error(std::string(kBadEc));
    if (ec > maxEc()) return;
    _ec = ec;
    _fr = 0;
    // Unlike the constructor, this keeps ec and the working mark even when the table gives
    // position 0, which is what lets setfr() take effect afterwards.
    _pos = static_cast<std::int8_t>(workPosition(ec));
    _work = true;
    _hod = false;
}

void tpos::setfr(int f) {
    if (_work && _ec != -1) _fr = static_cast<std::int16_t>(f);
}

void tpos::setforce(double force) {
    // Written as a negation so that NaN, for which every comparison is false, also becomes 0
    // instead of being stored.
    if (!(force > 0.0))
        _force = 0.0;
    else
        _force = force >= kMaxForce ? kMaxForce : force;
}

void tpos::incPos() {
    if (!isUndefPos() && _pos < maxPos()) setpos(_pos + 1);
}

void tpos::decPos() {
    if (!isUndefPos() && _pos > 0) setpos(_pos - 1);
}

void tpos::incPos2Hod() {
    if (isUndefPos() || _pos >= maxPos()) return;
    const auto& w = workPositions();
    // The result is never end(), because the check above leaves only positions below the last
    // entry.
    setpos(*std::upper_bound(w.begin(), w.end(), static_cast<int>(_pos)));
}

void tpos::decPos2Hod() {
    if (isUndefPos() && !_hod) return;
    const auto& w = workPositions();
    const auto it = std::lower_bound(w.begin(), w.end(), static_cast<int>(_pos));
    // Goes to the nearest working position strictly below. In a table of 0, 5 and 9, position 7
    // finds 9 and steps back to 5, while position 5 finds itself and goes to 0.
    setpos(it == w.begin() ? 0 : *(it - 1));
}

void tpos::incFr() {
    if (isUndefPos()) return;
    // An undefined position is passed over silently, but a step that a defined one cannot make
    // throws. As maxFr() is 0 here, a position with fr 0 already throws.
    if (!_work || _ec == -1 || _fr >= maxFr()) throw kernel::Error("tpos::incPos");
    ++_fr;
}

void tpos::decFr() {
    if (isUndefPos()) return;
    if (!_work || _ec == -1 || _fr == 0) throw kernel::Error("tpos::decPos");
    --_fr;
}

void tpos::switchUp(bool toHod, bool withFr) {
    if (isUndefPos() || isMaxPos()) return;
    // Moves along fr only when fr has already left 0; otherwise the step is made in positions.
    if (_work && _fr != 0 && withFr)
        incFr();
    else if (toHod)
        incPos2Hod();
    else
        incPos();
}

void tpos::switchDown(bool toHod, bool withFr) {
    if (isUndefPos() || isFree()) return;
    if (_work && _fr != 0 && withFr) {
        decFr();
    } else if (toHod) {
        decPos2Hod();
        if (_work && withFr) setfr(0);
    } else {
        decPos();
    }
}

std::string tpos::asString(bool) const {
    if (isUndefPos()) return "XXX";
    if (_work) return std::string(connectionName(_ec)) + std::to_string(_fr);
    if (isFree()) return "0";
    if (_pos > 0) return "#" + std::to_string(_pos);
    return "#undef";
}

std::string tpos::asStringT2() const {
    if (isUndefPos()) return "XXX";
    // The free position is tested before asString() is asked, since that would show a position
    // marked as working by its connection name.
    if (isFree()) return std::string("выб"_cp);
    return asString();
}

std::string tpos::asString_row() const {
    if (isFree()) return "0.";
    // The final '.' is what read_row() stops at. An undefined position is written as "P:-1." and
    // reads back as undefined.
    if (_work) return "W:" + std::to_string(_ec) + ":" + std::to_string(_fr) + ".";
    return "P:" + std::to_string(_pos) + ".";
}

char* tpos::asString_libsafe() const {
    const std::string text = asString();
    // The caller owns the array and has to release it with delete[]; the extra byte holds the
    // terminating zero.
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void tpos::read_row(std::istream& in) {
    std::string token;
    in >> std::ws;
    // Peeking leaves a closing blank or line end in the stream, while the '.' is consumed, so rows
    // may follow one another directly.
    for (int c = in.peek(); c != std::char_traits<char>::eof() && c != ' ' && c != '\t' && c != '\n' && c != '\r';
         c = in.peek()) {
        in.get();
        if (c == '.') break;
        // Characters beyond the limit are still taken from the stream, so an overlong row does not
        // spill into the next read.
        if (token.size() < kMaxRowToken) token.push_back(static_cast<char>(c));
    }
    // Peeking at the end of input can set failbit. Only that bit is cleared: a missing row becomes
    // an undefined position rather than a stream failure, and eofbit stays set.
    if (in.eof()) in.clear(in.rdstate() & ~std::ios::failbit);
    if (token.empty()) {
        *this = tpos(-1);
        return;
    }
    std::string_view rest(token);
    switch (token.front()) {
        case '0':
            *this = tpos(0);
            return;
        case 'P': {
            int p = -1;
            if (skip(rest, "P:")) p = leadingInt(rest, -1);
            *this = tpos(p);
            return;
        }
        case 'W': {
            // An incomplete row names no connection, which throws as an unknown one does.
            int ec = 0;
            int fr = 0;
            if (skip(rest, "W:")) {
                ec = leadingInt(rest, 0);
                if (skip(rest, ":")) fr = leadingInt(rest, 0);
            }
            *this = tpos(ec, fr);
            return;
        }
        case 'B':
            // The present position is kept, unlike the other rows, which replace it.
            return;
        default:
            *this = tpos();
    }
}

bool operator==(const tpos& a, const tpos& b) {
    // Connection, force and the working marks take no part, so tpos(0) equals tpos(1, 0) although
    // their marks differ.
    return a.pos() == b.pos() && a.fr() == b.fr();
}
bool operator!=(const tpos& a, const tpos& b) {
    return !(a == b);
}
bool operator<(const tpos& a, const tpos& b) {
    // Orders by position first and by fr within one position, in step with operator==, so the
    // operators below can be derived from these two.
    return a.pos() < b.pos() || (a.pos() == b.pos() && a.fr() < b.fr());
}
bool operator<=(const tpos& a, const tpos& b) {
    return a < b || a == b;
}
bool operator>(const tpos& a, const tpos& b) {
    return !(a <= b);
}
bool operator==(const tpos& a, int p) {
    // The comparisons with an int look at the position alone; fr is ignored.
    return a.pos() == p;
}
bool operator<(const tpos& a, int p) {
    return a.pos() < p;
}
bool operator<=(const tpos& a, int p) {
    return a.pos() <= p;
}
bool operator==(pbpos a, pbpos b) {
    return a.value() == b.value();
}
bool operator!=(pbpos a, pbpos b) {
    return !(a == b);
}

std::ostream& operator<<(std::ostream& out, const tpos& position) {
    return out << position.asString();
}

}  // namespace condevs

// Hosts may also write a position through an operator of the global namespace. It is declared here only: beside the
// one of condevs, which the argument's namespace brings in, a declaration in the header would make `out << position`
// ambiguous in the global namespace.
KELVO_API std::ostream& operator<<(std::ostream& out, const condevs::tpos& position);
std::ostream& operator<<(std::ostream& out, const condevs::tpos& position) {
    // The qualified call is needed: inside this function `out << position` would find both this
    // operator and the one of condevs.
    return condevs::operator<<(out, position);
}
