/*
 * Turns the text of a test script into a list of typed commands, one for each line that is neither
 * blank nor a comment. A line is cut into words, its first word picks the command, and small
 * parsers check the words that follow, each throwing std::invalid_argument for a word it refuses.
 * parseScript catches that and throws a ScriptError with the script's name and the line number, so
 * reading ends at the first bad line. Checks that depend on which systems run, or on the script as
 * a whole, work on the finished Script afterwards. No state is kept between calls.
 */
#include "host/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "host/keys.h"

namespace host {
namespace {

/// The words of one line: blank-separated, a double-quoted word may hold blanks.
struct Word {
    std::string text;
    // Keeps a quoted text apart from a keyword or number with the same letters: isWord and the
    // number parsers refuse quoted words.
    bool quoted = false;
};

// For example, expect "a \"b\"" 5 gives three words: expect, the quoted a "b", and 5. A quote
// opens a quoted word only where the word begins; inside an unquoted word it is an ordinary
// character. A pair of quotes with nothing between them gives an empty quoted word.
std::vector<Word> splitWords(std::string_view line) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Also reached after trailing blanks, so they add no empty word. A line of blanks gives an
        // empty list.
        if (i == line.size()) return words;
        Word word;
        if (line[i] == '"') {
            word.quoted = true;
            ++i;
            // Needed because i reaches the end of the line both when the closing quote is its last
            // character and when there is none.
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Only these two pairs are escapes. Before another character the backslash stays
                // in the text, so \n remains two characters. The bound check comes first because a
                // backslash may be the last character of the line.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word.text += line[i++];
                    continue;
                }
                word.text += c;
            }
            if (!closed) throw std::invalid_argument("the text has no closing quote");
            if (i < line.size() && line[i] != ' ' && line[i] != '\t')
                throw std::invalid_argument("a blank must follow the closing quote");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word.text += line[i++];
        }
        words.push_back(std::move(word));
    }
}

/// A finite number that is not negative, in the "C" form ("12", "0.5", "1e3").
double parseSeconds(const Word& word) {
    // from_chars ignores the locale, so the decimal sign is a point on any machine. It stops at
    // the first character that does not fit, hence the test of ptr against end, which refuses
    // "5s". It also reads "inf" and "nan", which isfinite keeps out of the waits.
    double value = 0.0;
    const char* end = word.text.data() + word.text.size();
    const auto [ptr, ec] = std::from_chars(word.text.data(), end, value);
    if (word.quoted || ec != std::errc{} || ptr != end || !std::isfinite(value) || value < 0.0)
        throw std::invalid_argument("\"" + word.text + "\" is not a number of seconds");
    return value;
}

// As parseSeconds, but negative numbers pass, as in "until x > -50". Callers with a narrower range
// check it themselves.
double parseValue(const Word& word) {
    double value = 0.0;
    const char* end = word.text.data() + word.text.size();
    const auto [ptr, ec] = std::from_chars(word.text.data(), end, value);
    if (word.quoted || ec != std::errc{} || ptr != end || !std::isfinite(value))
        throw std::invalid_argument("\"" + word.text + "\" is not a number");
    return value;
}

/// A sound message's code: a whole number of 0..65534 (65535 plays nothing).
std::uint16_t parseSoundCode(const Word& word) {
    // Read into a wider type than the result, so that 65536 is refused here and does not wrap to 0
    // in the cast. A minus sign is refused by from_chars itself, as the type is unsigned.
    unsigned value = 0;
    const char* end = word.text.data() + word.text.size();
    const auto [ptr, ec] = std::from_chars(word.text.data(), end, value);
    if (word.quoted || ec != std::errc{} || ptr != end || value >= 65535u)
        throw std::invalid_argument("\"" + word.text + "\" is not a sound code");
    return static_cast<std::uint16_t>(value);
}

/// The unquoted word at i reads `text`.
bool isWord(const std::vector<Word>& words, std::size_t i, std::string_view text) {
    // An index past the end gives false, so callers may ask about a word that may be absent
    // without checking the count first.
    return i < words.size() && !words[i].quoted && words[i].text == text;
}

// The counts include the command word itself: "wait 5" has 2 words. Callers rely on this check
// before they index into the words.
void expectCount(const std::vector<Word>& words, std::size_t least, std::size_t most, const char* usage) {
    if (words.size() < least || words.size() > most) throw std::invalid_argument(std::string("usage: ") + usage);
}

constexpr int kLastSerialPort = 255;
constexpr int kLastUdpPort = 65535;

/// A port number of 1..last.
int parsePort(const Word& word, int last) {
    int value = 0;
    const char* end = word.text.data() + word.text.size();
    const auto [ptr, ec] = std::from_chars(word.text.data(), end, value);
    if (word.quoted || ec != std::errc{} || ptr != end || value < 1 || value > last)
        throw std::invalid_argument("\"" + word.text + "\" is not a port number of 1 to " + std::to_string(last));
    return value;
}

// Traced for "link udp 5000 loss 10": the kind is Udp, the word at 2 starts with a digit and
// becomes the port, at moves to 3, and left is 2 for the fault and its value. In "link serial cut"
// there is no port, at stays 2 and left is 1.
Command parseLink(const std::vector<Word>& words) {
    constexpr const char* kUsage = "link udp|serial [PORT] cut|clear|loss PERCENT|delay SECONDS";
    expectCount(words, 3, 5, kUsage);
    LinkCommand command{};
    if (isWord(words, 1, "udp"))
        command.kind = LinkCommand::Kind::Udp;
    else if (isWord(words, 1, "serial"))
        command.kind = LinkCommand::Kind::Serial;
    else
        throw std::invalid_argument(std::string("usage: ") + kUsage);
    // Index of the fault word; it moves on by one when a port stands before it.
    std::size_t at = 2;
    // No fault word starts with a digit, so the first character decides whether a port is given.
    // Such a word must then be a port as a whole: "50x" is refused by parsePort. The cast is
    // needed because isdigit is undefined for negative char values, which letters beyond ASCII may
    // have.
    if (!words[at].quoted && !words[at].text.empty() && std::isdigit(static_cast<unsigned char>(words[at].text[0])))
        command.port = parsePort(words[at++], command.kind == LinkCommand::Kind::Udp ? kLastUdpPort : kLastSerialPort);
    // Counts the fault word and what follows it, so a surplus word ends in the usage error. It is
    // 0 for "link udp 5000", where at lies past the end and isWord gives false.
    const std::size_t left = words.size() - at;
    if (isWord(words, at, "cut") && left == 1) {
        command.fault = LinkCommand::Fault::Cut;
    } else if (isWord(words, at, "clear") && left == 1) {
        command.fault = LinkCommand::Fault::Clear;
    } else if (isWord(words, at, "loss") && left == 2) {
        command.fault = LinkCommand::Fault::Loss;
        // parseValue lets negative numbers through, so both ends of the range are checked here.
        command.value = parseValue(words[at + 1]);
        if (command.value < 0.0 || command.value > 100.0)
            throw std::invalid_argument("a loss is a per cent of 0 to 100, not \"" + words[at + 1].text + "\"");
    } else if (isWord(words, at, "delay") && left == 2) {
        command.fault = LinkCommand::Fault::Delay;
        command.value = parseSeconds(words[at + 1]);
    } else {
        throw std::invalid_argument(std::string("usage: ") + kUsage);
    }
    return command;
}

/// A whole number of first..last, decimal or hexadecimal after "0x".
long parseWhole(const Word& word, long first, long last, const char* what) {
    // "0x1F" is read from its third character in base 16 and gives 31. A bare "0x" leaves no
    // digits and is refused. The prefix must have a small x; with "0X" the decimal reading stops
    // at the X and the word is refused.
    const bool hex = word.text.starts_with("0x");
    const char* begin = word.text.data() + (hex ? 2 : 0);
    const char* end = word.text.data() + word.text.size();
    long value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (word.quoted || begin == end || ec != std::errc{} || ptr != end || value < first || value > last)
        throw std::invalid_argument("\"" + word.text + "\" is not " + what);
    return value;
}

/// A timetable time: HH:MM, or - for none (88:88 on the wire).
std::pair<std::uint8_t, std::uint8_t> parseGroundTime(const Word& word) {
    constexpr std::uint8_t kNone = 88;
    if (!word.quoted && word.text == "-") return {kNone, kNone};
    const auto colon = word.text.find(':');
    if (word.quoted || colon == std::string::npos)
        throw std::invalid_argument("\"" + word.text + "\" is not a time HH:MM or -");
    const auto part = [&](std::size_t from, std::size_t length) {
        // Each part may be 0 to 99, so "88:88" written out gives the same pair as "-". A missing
        // part, as in ":30", and a third one, as in "12:30:15", are refused by parseWhole.
        return static_cast<std::uint8_t>(parseWhole({word.text.substr(from, length), false}, 0, 99, "a time HH:MM"));
    };
    return {part(0, colon), part(colon + 1, std::string::npos)};
}

/// A timetable's stations from words[first] on, three words each; at most 255, as its frames count them in a byte.
GroundTimetableCommand parseGroundTimetable(const std::vector<Word>& words, std::size_t first, bool burst,
                                            const char* usage) {
    // From first on there is one number and then three words a station. "ground timetable 7 1234 -
    // 10:05" has 6 words and first is 2, so 6 - 2 - 1 = 3 words make one station. The size test
    // must come first: the subtraction is unsigned and would wrap for a short line. A timetable
    // without stations is refused.
    if (words.size() < first + 4 || (words.size() - first - 1) % 3 != 0)
        throw std::invalid_argument(std::string("usage: ") + usage);
    constexpr std::size_t kMostStations = 255;
    if ((words.size() - first - 1) / 3 > kMostStations)
        throw std::invalid_argument("a timetable has at most 255 stations");
    GroundTimetableCommand command{
        static_cast<std::uint8_t>(parseWhole(words[first], 1, 255, "a timetable number")), {}, burst};
    // The check of the count above guarantees that i + 1 and i + 2 exist. A station code may take
    // up to three bytes.
    for (std::size_t i = first + 1; i < words.size(); i += 3) {
        const auto esr = static_cast<std::uint32_t>(parseWhole(words[i], 0, 0xFFFFFF, "a railway station code"));
        const auto [ah, am] = parseGroundTime(words[i + 1]);
        const auto [dh, dm] = parseGroundTime(words[i + 2]);
        command.stops.push_back({esr, ah, am, dh, dm});
    }
    return command;
}

// The second word picks the form. The timetable's number stands at index 2, or at 3 after "burst",
// and the burst flag is the only difference between those two commands.
Command parseGround(const std::vector<Word>& words) {
    constexpr const char* kTimetable = "ground timetable NUMBER ESR ARRIVAL DEPARTURE [ESR ARRIVAL DEPARTURE]...";
    constexpr const char* kBurst = "ground burst timetable NUMBER ESR ARRIVAL DEPARTURE [ESR ARRIVAL DEPARTURE]...";
    constexpr const char* kComposition = "ground composition ID TRAIN COUNT CODE TONNES CARS AXLES";
    if (isWord(words, 1, "timetable")) return parseGroundTimetable(words, 2, false, kTimetable);
    if (isWord(words, 1, "burst")) {
        if (!isWord(words, 2, "timetable")) throw std::invalid_argument(std::string("usage: ") + kBurst);
        return parseGroundTimetable(words, 3, true, kBurst);
    }
    if (isWord(words, 1, "composition")) {
        expectCount(words, 9, 9, kComposition);
        // Checked ahead of the other values, so a bad length is reported first even when an
        // earlier word is bad too.
        const double cars = parseValue(words[7]);
        if (cars <= 0.0 || cars > 2.55) throw std::invalid_argument("a coach is 0.01 to 2.55 conventional cars long");
        // The limits keep each whole number within the type it is cast to, so no cast drops bits.
        // The train number is held to 14 bits, at most 16383.
        return GroundCompositionCommand{static_cast<std::uint8_t>(parseWhole(words[2], 1, 255, "a list id")),
                                        static_cast<std::uint16_t>(parseWhole(words[3], 0, 0x3FFF, "a train number")),
                                        static_cast<std::uint8_t>(parseWhole(words[4], 1, 254, "a coach count")),
                                        static_cast<std::uint16_t>(parseWhole(words[5], 0, 65535, "a coach kind code")),
                                        static_cast<std::uint8_t>(parseWhole(words[6], 1, 255, "a coach weight in t")),
                                        cars,
                                        static_cast<std::uint8_t>(parseWhole(words[8], 1, 16, "a number of axles"))};
    }
    throw std::invalid_argument(std::string("usage: ") + kTimetable + ", " + kBurst + ", or " + kComposition);
}

// "expect ground KIND 0=5 3=0x1F 20" asks for byte 0 to be 5 and byte 3 to be 31, with 20 s to
// wait. The upper count of 12 is three leading words, eight bytes and the time. The kind is taken
// as written and not compared with a list here.
Command parseGroundExpect(const std::vector<Word>& words) {
    constexpr const char* kUsage = "expect ground KIND [BYTE=VALUE]... [SECONDS]";
    expectCount(words, 3, 12, kUsage);
    if (words[2].quoted || words[2].text.empty()) throw std::invalid_argument(std::string("usage: ") + kUsage);
    GroundExpectCommand command{words[2].text, {}, kDefaultExpectTimeout};
    for (std::size_t i = 3; i < words.size(); ++i) {
        const auto equals = words[i].text.find('=');
        // Only the last word may lack the equals sign; it is then the time. Elsewhere such a word
        // is a usage error.
        if (equals == std::string::npos && i + 1 == words.size() && !words[i].quoted) {
            command.timeout = parseSeconds(words[i]);
            break;
        }
        if (words[i].quoted || equals == std::string::npos)
            throw std::invalid_argument(std::string("usage: ") + kUsage);
        const auto index =
            static_cast<int>(parseWhole({words[i].text.substr(0, equals), false}, 0, 7, "a byte 0 to 7"));
        const auto value = static_cast<std::uint8_t>(
            parseWhole({words[i].text.substr(equals + 1), false}, 0, 255, "a byte's value 0 to 255"));
        command.bytes.emplace_back(index, value);
    }
    return command;
}

// Needs at least one word, which parseScript guarantees. Commands are matched exactly, so a
// capital letter makes a command unknown.
Command parseCommand(const std::vector<Word>& words) {
    const std::string& verb = words[0].text;
    if (words[0].quoted) throw std::invalid_argument("a line must start with a command");
    if (verb == "key") {
        expectCount(words, 2, SIZE_MAX, "key NAME...");
        KeyCommand command;
        for (std::size_t i = 1; i < words.size(); ++i) {
            // A quoted name counts as unknown. One bad name refuses the whole line while the
            // script is read, before a key of it could be pressed.
            const auto key = words[i].quoted ? std::nullopt : keyByName(words[i].text);
            if (!key) throw std::invalid_argument("unknown key \"" + words[i].text + "\"");
            command.keys.push_back(*key);
        }
        return command;
    }
    if (verb == "wait") {
        expectCount(words, 2, 2, "wait SECONDS");
        return WaitCommand{parseSeconds(words[1])};
    }
    // The forms of expect with a word of their own must be tried before the plain one, which would
    // refuse them for lack of quotes. isWord does not match quoted words, so expect "sound" still
    // reaches the plain form and looks for that text.
    if (verb == "expect" && isWord(words, 1, "sound")) {
        expectCount(words, 3, 4, "expect sound CODE [SECONDS]");
        return SoundCommand{parseSoundCode(words[2]), false,
                            words.size() == 4 ? parseSeconds(words[3]) : kDefaultExpectTimeout};
    }
    if (verb == "expect" && isWord(words, 1, "no")) {
        expectCount(words, 4, 4, "expect no sound CODE");
        if (!isWord(words, 2, "sound")) throw std::invalid_argument("usage: expect no sound CODE");
        // This form takes no time on the line, so the time is 0 and the flag marks that the sound
        // must be absent.
        return SoundCommand{parseSoundCode(words[3]), true, 0.0};
    }
    if (verb == "expect" && isWord(words, 1, "tail")) {
        constexpr const char* kUsage = "expect tail closed|service|emergency [SECONDS]";
        expectCount(words, 3, 4, kUsage);
        const double timeout = words.size() == 4 ? parseSeconds(words[3]) : kDefaultExpectTimeout;
        if (isWord(words, 2, "closed")) return TailValveCommand{TailValveCommand::Closed, timeout};
        if (isWord(words, 2, "service")) return TailValveCommand{TailValveCommand::Service, timeout};
        if (isWord(words, 2, "emergency")) return TailValveCommand{TailValveCommand::Emergency, timeout};
        throw std::invalid_argument(std::string("usage: ") + kUsage);
    }
    if (verb == "expect" && isWord(words, 1, "ground")) return parseGroundExpect(words);
    if (verb == "ground") return parseGround(words);
    if (verb == "expect" && isWord(words, 1, "line")) {
        expectCount(words, 4, 5, "expect line \"FILE\" \"TEXT\" [SECONDS]");
        // The file name must not be empty; the text of the line may be.
        if (!words[2].quoted || words[2].text.empty() || !words[3].quoted)
            throw std::invalid_argument("the file and the line must be given in double quotes");
        return LineCommand{words[2].text, words[3].text,
                           words.size() == 5 ? parseSeconds(words[4]) : kDefaultExpectTimeout};
    }
    if (verb == "expect" && isWord(words, 1, "gone")) {
        expectCount(words, 3, 4, "expect gone \"TEXT\" [SECONDS]");
        if (!words[2].quoted || words[2].text.empty())
            throw std::invalid_argument("the text that must go must be given in double quotes");
        // Shares its type with the plain form; the last member tells that the text must go.
        return ExpectCommand{words[2].text, words.size() == 4 ? parseSeconds(words[3]) : kDefaultExpectTimeout, true};
    }
    if (verb == "expect") {
        expectCount(words, 2, 3, "expect \"TEXT\" [SECONDS]");
        // Requiring quotes keeps a misspelt form, such as "expect tial", from being taken as a
        // text to look for.
        if (!words[1].quoted || words[1].text.empty())
            throw std::invalid_argument("the text to expect must be given in double quotes");
        return ExpectCommand{words[1].text, words.size() == 3 ? parseSeconds(words[2]) : kDefaultExpectTimeout};
    }
    if (verb == "devices") {
        expectCount(words, 2, 2, "devices off|on");
        if (isWord(words, 1, "off")) return DevicesCommand{false};
        if (isWord(words, 1, "on")) return DevicesCommand{true};
        throw std::invalid_argument("usage: devices off|on");
    }
    if (verb == "until") {
        expectCount(words, 4, 5, "until x|v|f >|< VALUE [SECONDS]");
        // "until v > 60 120" watches the speed, waits for it to rise above 60 km/h and gives it
        // 120 s. The comparison sign is a word of its own: "v>60" is a single word and fails the
        // count.
        UntilCommand command{};
        if (isWord(words, 1, "x"))
            command.quantity = UntilCommand::Quantity::Coordinate;
        else if (isWord(words, 1, "v"))
            command.quantity = UntilCommand::Quantity::Speed;
        else if (isWord(words, 1, "f"))
            command.quantity = UntilCommand::Quantity::Traction;
        else
            throw std::invalid_argument("until watches x (m), v (km/h) or f (kN), not \"" + words[1].text + "\"");
        if (words[2].text == ">" && !words[2].quoted)
            command.comparison = UntilCommand::Comparison::Above;
        else if (words[2].text == "<" && !words[2].quoted)
            command.comparison = UntilCommand::Comparison::Below;
        else
            throw std::invalid_argument("until compares with > or <, not \"" + words[2].text + "\"");
        command.value = parseValue(words[3]);
        command.timeout = words.size() == 5 ? parseSeconds(words[4]) : kDefaultUntilTimeout;
        return command;
    }
    if (verb == "arrive") {
        expectCount(words, 1, 2, "arrive [SECONDS]");
        return ArriveCommand{words.size() == 2 ? parseSeconds(words[1]) : kDefaultUntilTimeout};
    }
    if (verb == "screen") {
        expectCount(words, 1, 1, "screen");
        return ScreenCommand{};
    }
    if (verb == "walk") {
        expectCount(words, 1, 1, "walk");
        return WalkCommand{};
    }
    if (verb == "tail") {
        expectCount(words, 2, 2, "tail silent|answer");
        if (isWord(words, 1, "silent")) return TailCommand{false};
        if (isWord(words, 1, "answer")) return TailCommand{true};
        throw std::invalid_argument("usage: tail silent|answer");
    }
    if (verb == "link") return parseLink(words);
    if (verb == "cable") {
        expectCount(words, 2, 3, "cable PORT [PEERPORT]");
        const int port = parsePort(words[1], kLastSerialPort);
        // With one port the same number holds at both ends: "cable 3" gives 3 and 3, "cable 3 4"
        // gives 3 and 4.
        return CableCommand{port, words.size() == 3 ? parsePort(words[2], kLastSerialPort) : port};
    }
    throw std::invalid_argument("unknown command \"" + verb + "\"");
}

}  // namespace

ScriptError::ScriptError(const std::string& name, int line, const std::string& reason)
    : std::runtime_error(name + ":" + std::to_string(line) + ": " + reason), _line(line) {}

// An empty text gives a script without lines. The last line needs no line end, and a line end at
// the close of the text adds no further line.
Script parseScript(std::string_view text, const std::string& name) {
    Script script{name, {}};
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a line end, end is npos and end + 1 would wrap to 0, so substr would return the
        // same text again and the loop would never finish.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Counted before blank lines and comments are skipped, so the numbers match those of an
        // editor.
        ++number;
        // Files with CR LF line ends keep the CR, as readScript opens them in binary mode; left in
        // place it would become part of the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line that passes this test has a character that is not blank, so splitWords returns at
        // least one word and words[0] below exists. A # starts a comment only as the first such
        // character; later in a line it belongs to a word.
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        try {
            auto words = splitWords(line);
            std::string system;
            // "NAME: command": the line is for one system.
            if (!words[0].quoted && words[0].text.size() > 1 && words[0].text.back() == ':') {
                // "A: key NAME" gives the system A and leaves "key NAME" to parse. The blank after
                // the colon is needed: "A:key" is one word that does not end in a colon and fails
                // as an unknown command.
                system = words[0].text.substr(0, words[0].text.size() - 1);
                words.erase(words.begin());
                if (words.empty()) throw std::invalid_argument("a command must follow the system's name");
            }
            // The line is copied because it is a view into the caller's text. The copy keeps the
            // system's name in front, while the command is parsed without it. If parseCommand
            // throws, nothing is added.
            script.lines.push_back({number, std::string(line), std::move(system), parseCommand(words)});
        } catch (const std::invalid_argument& e) {
            throw ScriptError(name, number, e.what());
        }
    }
    return script;
}

// Run on a parsed script once the names of the systems are known, which the parser is not told.
// Names must match exactly, and a line without a name passes the first check. With a single system
// its own name is accepted too; the message for only one system appears when another is named.
void checkSystems(const Script& script, const std::vector<std::string>& systems) {
    for (const auto& line : script.lines) {
        if (!line.system.empty() && std::find(systems.begin(), systems.end(), line.system) == systems.end())
            throw ScriptError(script.name, line.number,
                              systems.size() < 2 ? "a line names a system, but only one runs"
                                                 : "no system is named \"" + line.system + "\"");
        // These two commands act on the connection between the systems, so they are refused with a
        // single system even on a line without a name.
        const bool betweenTwo =
            std::holds_alternative<LinkCommand>(line.command) || std::holds_alternative<CableCommand>(line.command);
        if (betweenTwo && systems.size() < 2)
            throw ScriptError(script.name, line.number, "the link between two systems needs two systems");
    }
}

// True as soon as one line holds a command made by "ground" or "expect ground"; false for an empty
// script. A new kind of ground command must be added to this list as well.
bool needsGroundModem(const Script& script) {
    return std::ranges::any_of(script.lines, [](const ScriptLine& line) {
        return std::holds_alternative<GroundTimetableCommand>(line.command) ||
               std::holds_alternative<GroundCompositionCommand>(line.command) ||
               std::holds_alternative<GroundExpectCommand>(line.command);
    });
}

// The path also serves as the script's name, so it stands at the front of the error messages. An
// empty file gives a script without lines.
Script readScript(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ScriptError(path, 0, "cannot read the script");
    std::ostringstream text;
    text << file.rdbuf();
    return parseScript(text.str(), path);
}

}  // namespace host
