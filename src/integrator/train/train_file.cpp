// The train's sources: its file, the defaults, the driver's entry, the covering copy of distributed traction and the
// ground link's train data; and the saving of the train file.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <variant>

#include "facades/controller.h"
#include "facades/groundlink.h"
#include "facades/rt.h"
#include "integrator/train/train.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "platform/files.h"

namespace {

using Guard = os::Lock<os::CMutex>;

constexpr std::string_view kVersion = "ver 9.0";
constexpr int kDefaultCoaches = 70;
constexpr double kDefaultWeight = 4000000.0;  // kg
constexpr int kDefaultAxles = 280;
constexpr double kGroundCoachDeduction = 22000.0;  // kg taken off each coach's share of a general record
// Coach length fields below this are conditional coaches (no coach type is shorter than 12 m, no coach longer than
// three conditional coaches), so that a ground-link consist keeps its length through the train file.
constexpr double kConditionalLengthLimit = 6.0;
// Limits of the coupled train built to cover the own train.
constexpr double kMaxCoverWeight = 18000000.0;  // kg
constexpr int kMaxCoverAxles = 1020;

std::string hms() {
    const auto now = datetime::CSDateTime::now();
    const std::uint32_t s = now.milliseconds / 1000;
    return std::to_string(s / 3600) + ":" + std::to_string(s / 60 % 60) + ":" + std::to_string(s % 60);
}

std::string_view kindText(int kind) {
    return kind == 1 ? "сдвоенный"_cp : "одиночка"_cp;
}

std::string_view sourceText(int code) {
    switch (code) {
        case 1:
            return " по умолч. "_cp;
        case 2:
            return " TRAIN_DAT "_cp;
        case 3:
            return " СИМ общ.д. "_cp;
        case 4:
            return " СИМ по ваг.загр."_cp;
        case 5:
            return " от машиниста "_cp;
        case 6:
            return " от ведущего "_cp;
        case 7:
            return " TRAIN_DAT и  СИМ по ваг.загр."_cp;
        case 8:
            return "  от ведущего и  СИМ по ваг.загр."_cp;
        default:
            return {};
    }
}

std::string_view linkStatusText(int status) {
    switch (status) {
        case 0:
            return "NoErr ";
        case 1:
            return "ErrDeviceNotReady ";
        case 2:
            return "ErrRemoteDeviceUnreachable ";
        default:
            return "ChannelNotActive ";
    }
}

/// What a train file's body holds, each field only when it was read.
struct FileBody {
    std::optional<double> length;  // m
    std::optional<double> weight;  // t
    std::vector<Coache> coaches;
    std::optional<int> vansBrakeOut, axes, type;
    std::string refusal;  // why the file is not to be used
};

/// Reads a decimal number as a word, so that "nan" and "inf" are seen (and refused) rather than stopping the stream.
bool readNumber(std::istream& in, double& value, std::string& refusal) {
    std::string word;
    if (!(in >> word)) return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end == word.data()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    if (!std::isfinite(value)) {
        refusal = "a number that is not finite";
        return false;
    }
    return true;
}

/// Whether a word is a coach line's type number, a whole word of digits ("13-0" would take the load from it).
bool isCoachType(std::string_view word, int& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

/// Why a header field that could not be read refuses the file: a train of the locomotive alone would be braked as
/// such, so a header cut short or unreadable is no train at all.
FileBody& headerUnread(FileBody& b, std::istream& in, std::string_view field) {
    if (b.refusal.empty()) b.refusal = in.eof() ? "cut short" : std::string(field) + " unreadable";
    return b;
}

void readTrailer(std::istream& in, FileBody& b, std::string word);

FileBody parseBody(std::istream& in) {
    FileBody b;
    double length = 0.0, weight = 0.0;
    if (!readNumber(in, length, b.refusal)) return headerUnread(b, in, "length");
    b.length = length;
    if (!readNumber(in, weight, b.refusal)) return headerUnread(b, in, "weight");
    if (!std::isfinite(weight * 1000.0)) {
        b.refusal = "a weight beyond any number of kilograms";
        return b;
    }
    b.weight = weight;
    int n = 0;
    if (!(in >> n)) return headerUnread(b, in, "coach count");
    if (n <= 0) return b;
    if (n > CTrain::kMaxCoaches) {
        b.refusal = "coach count " + std::to_string(n);
        return b;
    }
    // A file cut short or with a wrong count would otherwise give a train of the lines that happen to be there,
    // under the header's length and weight: a coach line missing or to spare refuses the file.
    const auto miscounted = [&b, n](int lines) {
        b.refusal = "coach count " + std::to_string(n) + " but " + (lines > n ? "more" : std::to_string(lines)) +
                    " coach lines";
        return b;
    };
    for (int i = 0; i < n; ++i) {
        int type = 0;
        double load = 0.0, lengthField = 0.0;
        std::string typeWord, mark;
        if (!(in >> typeWord) || typeWord == "VansBrakeOut" || typeWord == "Axes" || typeWord == "Type")
            return miscounted(i);
        if (!isCoachType(typeWord, type)) {
            b.refusal = "coach line " + std::to_string(i + 1) + " type " + typeWord;
            return b;
        }
        if (type < Train::kMinCoachType || type > Train::kMaxCoachType) {
            b.refusal = "coach type " + std::to_string(type);
            return b;
        }
        // The mark is one character of its own: "g5" would take the next line's type from it.
        if (!readNumber(in, load, b.refusal) || !readNumber(in, lengthField, b.refusal) || !(in >> mark) ||
            mark.size() != 1) {
            if (b.refusal.empty()) b.refusal = "coach line " + std::to_string(i + 1) + " incomplete";
            return b;
        }
        if (!std::isfinite(load * 1000.0)) {
            b.refusal = "a load beyond any number of kilograms";
            return b;
        }
        Coache c(load * 1000.0, type, lengthField, false, mark == "p", false);
        c.setLengthConditional(lengthField < kConditionalLengthLimit);
        b.coaches.push_back(c);
    }
    std::string word;
    int nextType = 0;
    if (in >> word && isCoachType(word, nextType)) return miscounted(n + 1);
    readTrailer(in, b, word);
    return b;
}

/// The optional lines after the coaches, from the first word that follows them.
void readTrailer(std::istream& in, FileBody& b, std::string word) {
    if (word == "VansBrakeOut") {
        int v = 0;
        if (in >> v) b.vansBrakeOut = v;
        word.clear();
        in >> word;
    }
    if (word == "Axes") {
        int v = 0;
        if (in >> v) b.axes = v;
        word.clear();
        in >> word;
    }
    if (word == "Type") {
        int v = 0;
        if (in >> v) b.type = v;
    }
}

}  // namespace

namespace {

/// The line (from 1) of the text at which the stream stopped reading; past the last line at its end.
int lineAt(const std::string& text, std::istream& in) {
    in.clear();
    const std::streamoff at = in.tellg();
    const std::size_t end = at < 0 ? text.size() : std::min(text.size(), static_cast<std::size_t>(at));
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

/// The body of a train file's text, or why it is refused.
std::variant<FileBody, CTrain::FileRefusal> readTrainText(const std::string& text) {
    std::istringstream in(text);
    std::string first;
    std::getline(in, first);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (first.size() > 79) first.resize(79);
    if (first != kVersion) return CTrain::FileRefusal{"no version line \"" + std::string(kVersion) + "\"", 1};
    FileBody body = parseBody(in);
    if (!body.refusal.empty()) return CTrain::FileRefusal{body.refusal, lineAt(text, in)};
    return body;
}

}  // namespace

std::optional<CTrain::FileRefusal> CTrain::checkText(const std::string& text) {
    const auto read = readTrainText(text);
    if (const auto* refusal = std::get_if<FileRefusal>(&read)) return *refusal;
    return std::nullopt;
}

bool CTrain::load(int kind) {
    const auto text = platform::fs::readFile(m_fileName);
    // A file that is there but cannot be read is no missing file: the train it holds is not known.
    if (!text && platform::fs::exists(m_fileName)) {
        loadText(kind, std::nullopt);
        _refuse({"the file can not be read", 1});
        return true;
    }
    return loadText(kind, text);
}

void CTrain::_refuse(const FileRefusal& refusal) {
    logs::get(logs::Stor) << logs::Error << "Train file " << m_fileName << " refused (" << refusal.cause << ", line "
                          << refusal.line << "): the defaults are used" << std::endl;
    kernel::noteDamagedFile(
        m_fileName,
        "refused (" + refusal.cause + ", line " + std::to_string(refusal.line) + "): the default train is used",
        "умолч."_cp);
    Held g(*this);
    m_refusal = refusal;
}

bool CTrain::loadText(int kind, const std::optional<std::string>& text) {
    {
        Held g(*this);
        m_kind = kind;
        m_refusal.reset();
        if (kind == 0 || kind == 1) {
            m_TG = CCharPoints::builtInTG();
            m_TM = CCharPoints::builtInTM();
        }
    }
    if (!text) {
        Held g(*this);
        _setDefaults();
        return true;
    }
    const auto read = readTrainText(*text);
    if (const auto* refusal = std::get_if<FileRefusal>(&read)) {
        _refuse(*refusal);
        Held g(*this);
        _setDefaults();
        return true;
    }
    const FileBody& body = std::get<FileBody>(read);
    logParamSource(2);
    Held g(*this);
    if (body.length) m_consistLength = *body.length;
    if (body.weight) m_consistWeight = *body.weight * 1000.0;
    if (body.weight) m_coaches = body.coaches;  // the coach list is emptied once the weight was read
    if (body.vansBrakeOut) m_vansBrakeOut = *body.vansBrakeOut;
    if (body.axes) m_axes = *body.axes;
    if (body.type) m_trainType = *body.type;
    _recalc(false);
    return true;
}

std::optional<CTrain::FileRefusal> CTrain::refusal() const {
    Held g(*this);
    return m_refusal;
}

void CTrain::_setDefaults() {
    logParamSource(1);
    m_consistWeight = kDefaultWeight;
    int coaches = kDefaultCoaches;
    m_axes = kDefaultAxles;
    m_vansBrakeOut = 0;
    if (rt::isMaster() && m_kind == 1) {
        coaches *= 2;
        m_consistWeight *= 2;
        m_axes *= 2;
    }
    const double typeLength = Train::getCoachLengthByItsType(Train::kDefaultCoachType);
    m_consistLength = coaches * typeLength;
    _setTypeCoaches(coaches, Train::kDefaultCoachType, m_consistWeight / coaches, typeLength);
    _recalc(true);
}

void CTrain::_setTypeCoaches(int count, int type, double load, double length) {
    m_coaches.clear();
    for (int i = 0; i < count; ++i) m_coaches.emplace_back(load, type, length, false, false, false);
}

std::string CTrain::fileText() const {
    Held g(*this);
    return _fileText();
}

std::string CTrain::_fileText() const {
    std::ostringstream s;
    const char* eol = "\r\n";
    s << kVersion << eol << m_consistLength << eol << m_consistWeight / 1000.0 << eol << m_coaches.size() << eol;
    for (const Coache& c : m_coaches)
        s << c.getType() << '\t' << util::toInt<long long>(std::floor(c.getZagruzka() / 1000.0 + 0.5)) << '\t'
          << c.getLength() << '\t' << (c.isEmpty() ? "p" : "g") << '\t' << eol;
    s << "VansBrakeOut\t" << m_vansBrakeOut << '\t' << eol;
    s << "Axes\t" << m_axes << '\t' << eol;
    s << "Type\t" << m_trainType << '\t' << eol;
    return s.str();
}

bool CTrain::save() {
    std::string text;
    std::uint64_t generation = 0;
    {
        Held g(*this);
        _recalc(false);
        // The listeners are told when the outermost hold of the train lets it go, so that none runs under the lock.
        _notifyPending = true;
        text = _fileText();
        generation = ++_savedGeneration;
    }
    // The file is written outside the train's lock: a save made while the train is held (the slave's update inside a
    // recalculation) must not wait for a writer that waits for the train. Two savers write one after the other, and
    // a text older than the one already on disk is not written over it.
    Guard saving(_saveLock);
    if (generation < _writtenGeneration) return true;
    const bool written = platform::fs::writeFileAtomic(m_fileName, text);
    kernel::noteWrite(m_fileName, written);
    if (!written) {
        logs::get(logs::Stor) << logs::Error << "Train file " << m_fileName << " could not be written" << std::endl;
        return false;
    }
    _writtenGeneration = generation;
    // The train now in the file is one the system chose: the refused file is gone.
    bool replaced = false;
    {
        Held g(*this);
        replaced = m_refusal.has_value();
        m_refusal.reset();
    }
    if (replaced) kernel::forgetDamagedFile(m_fileName);
    return true;
}

void CTrain::ensureCovers(const CTrain& own) {
    const int sCoaches = own.getCoachCount(), sBrakes = own.getVansBrakeOut(), sAxes = own.getAxes();
    const double sLength = own.consistLength(), sWeight = own.consistWeight();
    Held g(*this);
    const int tCoaches = static_cast<int>(m_coaches.size());
    const bool covers = m_consistLength >= sLength && m_consistWeight >= sWeight &&
                        (sCoaches == 0 || tCoaches >= sCoaches) && m_vansBrakeOut >= sBrakes && m_axes >= sAxes &&
                        static_cast<unsigned>(m_axes - sAxes) <= 8u * static_cast<unsigned>(tCoaches - sCoaches) &&
                        static_cast<unsigned>(m_vansBrakeOut - sBrakes) <= static_cast<unsigned>(tCoaches - sCoaches);
    if (covers) return;
    logParamSource(1);
    const int n = std::min(2 * sCoaches, kMaxCoaches);
    m_consistWeight = std::min(2 * sWeight, kMaxCoverWeight);
    m_consistLength = std::min(2 * sLength, kMaxCoaches * Train::kConditionalCoach);
    m_axes = std::min(2 * sAxes, kMaxCoverAxles);
    m_vansBrakeOut = sBrakes;
    _setTypeCoaches(n, Train::kDefaultCoachType, n > 0 ? m_consistWeight / n : 0.0,
                    Train::getCoachLengthByItsType(Train::kDefaultCoachType));
    _recalc(true);
}

bool CTrain::ReInit() {
    LogSimWriter::write("ReInit()");
    logs::get(logs::Sim) << logs::Warn << "ReInit()" << std::endl;
    int n = 0, usl = 0, w = 0, b = 0, a = 0;
    {
        Held g(*this);
        n = static_cast<int>(m_coaches.size());
        usl = static_cast<int>(std::floor(m_consistLength / Train::kConditionalCoach + 0.5));
        w = static_cast<int>(std::floor(m_consistWeight / 1000.0 + 0.5));
        b = m_vansBrakeOut;
        a = m_axes;
    }
    return ReInit(n, usl, w, Train::kDefaultCoachType, b, a, false);
}

bool CTrain::ReInit(int n, int u, int w, int coachType, int b, int a, bool force) {
    Held g(*this);
    std::ostringstream entered;
    entered << "\r\n"
            << os::timeToString(datetime::CSDateTime::now().milliseconds) << " ReInit-Подтверждение "_cp
            << kindText(m_kind) << "\r\n"
            << " Введено: вагонов:"_cp << n << ", без торм:"_cp << b << ", длина:"_cp << u << "усл.в., вес:"_cp << w
            << "т, оси:"_cp << a;
    LogSimWriter::write(entered.str());
    logs::get(logs::Stor) << logs::Warn << entered.str() << std::endl;
    // More coaches than the weight curve and the radio records hold is refused like a negative value.
    if (n < 0 || u < 0 || w < 0 || b < 0 || a < 0 || n > kMaxCoaches) {
        logs::get(logs::Stor) << logs::Error << "Invalid train parameters: " << kindText(m_kind) << " вагонов:"_cp << n
                              << ", без торм:"_cp << b << ", длина:"_cp << u << "усл.в., вес:"_cp << w << "т, оси:"_cp
                              << a << std::endl;
        LogSimWriter::write("!!! fail in Reinit Train !!!");
        return false;
    }
    if (coachType < Train::kMinCoachType || coachType > Train::kMaxCoachType) coachType = Train::kDefaultCoachType;
    const int uslNow = static_cast<int>(std::floor(m_consistLength / Train::kConditionalCoach + 0.5));
    const bool sameCoaches = n == static_cast<int>(m_coaches.size());
    const bool sameLength = u == uslNow;
    const bool sameWeight = std::abs(w * 1000.0 - std::round(m_consistWeight)) < 900.0;
    const bool sameAxes = a == m_axes;
    const bool sameBrakes = b == m_vansBrakeOut;
    std::ostringstream was;
    was << "\r\n"
        << "    было: вагонов:"_cp << m_coaches.size() << ", без торм:"_cp << m_vansBrakeOut << ", длина:"_cp << uslNow
        << "усл.в., вес:"_cp << static_cast<long long>(m_consistWeight / 1000.0) << "т, оси:"_cp << m_axes << "\r\n"
        << "Изменения:"_cp;
    bool changed = false;
    if (force || !sameLength) {
        m_consistLength = u * Train::kConditionalCoach;
        was << "длины, "_cp;
        changed = true;
    }
    if (force || !sameCoaches) {
        _setTypeCoaches(n, coachType, 0.0, Train::getCoachLengthByItsType(coachType));
        was << "вагонов, "_cp;
        changed = true;
    }
    if (force || !sameWeight) {
        m_consistWeight = w * 1000.0;
        was << "веса, "_cp;
        changed = true;
    }
    if (force || !sameAxes) {
        m_axes = a;
        was << "осей, "_cp;
        changed = true;
    }
    if (force || !sameBrakes) {
        m_vansBrakeOut = b;
        was << "в.без торм, "_cp;
        changed = true;
    }
    LogSimWriter::write(was.str());
    _recalc(true);
    return changed;
}

void CTrain::logParamSource(int code) {
    {
        Held g(*this);
        m_paramSource = code;
    }
    std::string text = "\r\n" + hms() + std::string(" парам. состава установлены от: "_cp);
    if (kind() == 1) text += std::string(" Соед.с. "_cp);
    const std::string_view source = sourceText(code);
    text += source.empty() ? std::to_string(code) : std::string(source);
    if (!rt::isOff()) {
        text += "\r\nLinkStatus: ";
        text += linkStatusText(rt::channelLinkStatus(1));
        text += "\r\n";
    }
    LogSimWriter::write(text);
    logs::get(logs::Sim) << logs::All << text << std::endl;
}

Coache CTrain::_coachOf(const SimCoachEntry& e) {
    Coache c(e.weight * 1000.0 - Train::getCoachWeightByItsType(e.type), e.type, e.length, e.overLoad, e.empty, false);
    c.setLengthConditional(true);
    return c;
}

namespace {

/// The per-coach record's entries, or nothing when one of them has a type outside the table.
std::optional<std::vector<SimCoachEntry>> validEntries(const groundlink::TrainSimCoaches& record) {
    std::vector<SimCoachEntry> entries;
    for (const auto& c : record.coaches) {
        if (c.ozemb < Train::kMinCoachType || c.ozemb > Train::kMaxCoachType || !std::isfinite(c.L)) {
            logs::get(logs::Sim) << logs::Error << "Ground-link coach of type " << c.ozemb
                                 << " refused: the consist stays" << std::endl;
            return std::nullopt;
        }
        entries.push_back({c.ozemb, static_cast<double>(c.W), static_cast<double>(c.L), c.E != 0, c.overLoad != 0});
    }
    return entries;
}

}  // namespace

// The ground link's store is read before the train is held: the train's lock is the innermost of the model, and the
// store's loader calls the train while it holds its own.

bool CTrain::loadSimCoaches(bool ownCount) {
    logs::get(logs::Sim) << logs::Warn << "Start Loading coaches" << std::endl;
    const auto entries = validEntries(groundlink::trainSim::coaches());
    Held g(*this);
    return _loadSimCoaches(ownCount, entries);
}

bool CTrain::_loadSimCoaches(bool ownCount, const std::optional<std::vector<SimCoachEntry>>& entries) {
    if (!entries) return false;
    const std::size_t n = std::min(ownCount ? m_coaches.size() : entries->size(), entries->size());
    if (n > static_cast<std::size_t>(kMaxCoaches)) {
        logs::get(logs::Sim) << logs::Error << "Ground-link consist of " << n << " coaches refused: the consist stays"
                             << std::endl;
        return false;
    }
    m_coaches.clear();
    for (std::size_t i = 0; i < n; ++i) m_coaches.push_back(_coachOf((*entries)[i]));
    logs::get(logs::Sim) << logs::Warn << "..end load. Amount coaches=" << n << std::endl;
    return true;
}

bool CTrain::loadWholeTrainSim() {
    logs::get(logs::Sim) << logs::Warn << " Loading WholeTrain Sim... " << std::endl;
    if (groundlink::trainSim::isCoachesUpdatePending()) {
        logs::get(logs::Sim) << logs::Warn << "_loadingSimCoaches" << std::endl;
        const auto record = groundlink::trainSim::coaches();
        const auto entries = validEntries(record);
        if (!entries || entries->size() > static_cast<std::size_t>(kMaxCoaches)) return false;
        Held g(*this);
        logParamSource(4);
        m_consistWeight = record.Total_loading * 1000.0;
        m_consistLength = record.Total_length * Train::kConditionalCoach;
        m_axes = record.Total_axes;
        m_trainType = record.Train_type;
        logs::get(logs::Sim) << logs::Warn << "Start Loading coaches" << std::endl;
        _loadSimCoaches(false, entries);
    } else if (groundlink::trainSim::isInfoUpdatePending()) {
        logs::get(logs::Sim) << logs::Warn << "_loadingSimGeneralParam" << std::endl;
        const auto info = groundlink::trainSim::info();
        const int k = info.Coach;
        if (k < 0 || k > kMaxCoaches) return false;
        Held g(*this);
        logParamSource(3);
        m_consistWeight = info.Weight * 1000.0;
        m_consistLength = info.Length;
        if (info.CoachWithoutBrakes != 0) m_vansBrakeOut = info.CoachWithoutBrakes;
        m_axes = info.Axes;
        const double load = (k > 0 ? m_consistWeight / k : kGroundCoachDeduction) - kGroundCoachDeduction;
        _setTypeCoaches(k, Train::kDefaultCoachType, load, 1.0);
        for (Coache& c : m_coaches) c.setLengthConditional(true);
    }
    groundlink::trainSim::saveStatus(4);
    return save();
}

void CTrain::_sumFromCoaches() {
    double weight = 0.0, length = 0.0;
    int axles = 0;
    for (const Coache& c : m_coaches) {
        weight += c.getWeight();
        axles += Train::getCoachAxesByItsType(c.getType());
        length += c.lengthInMetres();
    }
    m_consistWeight = weight;
    m_axes = axles;
    m_consistLength = length;
}

bool CTrain::loadMasterTrainSim() {
    logs::get(logs::Sim) << logs::Warn << " Loading Master Train Sim... " << std::endl;
    if (groundlink::trainSim::isCoachesUpdatePending()) {
        logs::get(logs::Sim) << logs::Warn << "_loadingMasterSimCoaches" << std::endl;
        const auto record = groundlink::trainSim::coaches();
        const auto entries = validEntries(record);
        if (!entries) return false;
        Held g(*this);
        const std::size_t n = m_coaches.size();
        m_coaches.clear();
        for (std::size_t i = 0; i < n && i < entries->size(); ++i) m_coaches.push_back(_coachOf((*entries)[i]));
        m_trainType = record.Train_type;
        _sumFromCoaches();
    } else if (groundlink::trainSim::isInfoUpdatePending()) {
        logs::get(logs::Sim) << logs::Warn << "_loadingMasterSimGeneralParam" << std::endl;
        const auto info = groundlink::trainSim::info();
        const int k = info.Coach;
        // Without a coach count the share is taken as the deduction itself, which leaves the coaches unloaded.
        const double share = k != 0 ? info.Weight * 1000.0 / k : kGroundCoachDeduction;
        const double load = share - kGroundCoachDeduction;
        Held g(*this);
        _setTypeCoaches(static_cast<int>(m_coaches.size()), Train::kDefaultCoachType, load, 1.0);
        for (Coache& c : m_coaches) c.setLengthConditional(true);
        _sumFromCoaches();
    }
    return save();
}

bool CTrain::LoadingInSlaveTrainOnlyParamCoaches() {
    logs::get(logs::Sim) << logs::Warn << "LoadingInSlaveTrainOnlyParamCoaches" << std::endl;
    const auto entries = validEntries(groundlink::trainSim::coaches());
    if (!entries) return false;
    {
        Held g(*this);
        const std::size_t t = entries->size(), n = m_coaches.size();
        m_coaches.clear();
        for (std::size_t i = t > n ? t - n : 0; i < t; ++i) m_coaches.push_back(_coachOf((*entries)[i]));
    }
    logParamSource(8);
    save();
    return true;
}

bool CTrain::tryLoadSlaveTrainSimSynchron() {
    Held g(*this);
    return _tryLoadSlave();
}

bool CTrain::_tryLoadSlave() {
    logs::get(logs::Sim) << logs::Warn << "_tryLoadSlaveTrainSimSynchron" << std::endl;
    m_simSyncPending = false;
    std::string text = "\r\n" + hms() + std::string(" Синхронизация..."_cp) + "\r\n";
    LogSimWriter::write(text);
    bool updated = false;
    if (!groundlink::trainSim::isDataExist()) {
        text += " data is NOT exist, ";
    } else {
        text += " data exist, ";
        if (!groundlink::trainSim::isCoachesUpdatePending()) {
            text += " Coaches is not ";
        } else if (groundlink::trainSim::isSlavePartEqual(m_wholeTrainUsl, static_cast<int>(m_coaches.size()),
                                                          static_cast<int>(m_consistWeight / 1000.0))) {
            LoadingInSlaveTrainOnlyParamCoaches();
            controller::setTrainDataState(8);
            groundlink::trainSim::saveStatus(8);
            text += " AUTO Update train! ";
            updated = true;
        } else {
            groundlink::trainSim::saveStatus(3);
        }
    }
    text += "\r\n";
    LogSimWriter::write(text);
    return updated;
}
