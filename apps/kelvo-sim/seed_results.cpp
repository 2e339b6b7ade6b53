/*
 * Turns the result of one seed into a line of JSON and back, and merges files of such lines into
 * one report. `toJsonLine` and `Reader` form a pair: what the first escapes or formats, the second
 * must accept, so a change to one needs its match in the other. `mergeResults` passes each line
 * through `fromJsonLine`, gathers the records by seed, and only then feeds them to `seedLine` and
 * `Totals`. Parsing is strict: one bad line stops the merge before any totals are printed.
 */
#include "seed_results.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <fstream>

namespace campaign {
namespace {

constexpr double kMicroHoursPerHour = 1.0e6;

// Escaping newlines keeps a record on one physical line, which `mergeResults` relies on when it
// splits files with `std::getline`.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
                else
                    out += c;
        }
    }
    return out + "\"";
}

/// Reads the flat form that `toJsonLine` writes: one object of numbers, texts, booleans, null and one object of
/// whole numbers. Any other line is refused.
class Reader {
public:
    // Holds only a view, so the characters must outlive the reader.
    explicit Reader(std::string_view text) : _text(text) {}

    // On a mismatch only blanks have been passed, so the caller may try something else at the same
    // place, as `kinds` does with '}' and then a key.
    bool take(char c) {
        _blanks();
        if (_at >= _text.size() || _text[_at] != c) return false;
        ++_at;
        return true;
    }
    bool atEnd() {
        _blanks();
        return _at == _text.size();
    }
    std::optional<std::string> text() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (_at < _text.size() && _text[_at] != '"') {
            char c = _text[_at++];
            if (c == '\\') {
                if (_at >= _text.size()) return std::nullopt;
                c = _text[_at++];
                if (c == 'n') {
                    c = '\n';
                } else if (c == 'u') {
                    unsigned code = 0;
                    if (_at + 4 > _text.size() ||
                        std::from_chars(_text.data() + _at, _text.data() + _at + 4, code, 16).ptr !=
                            _text.data() + _at + 4 ||
                        code > 0xff)
                        return std::nullopt;
                    _at += 4;
                    c = static_cast<char>(code);
                } else if (c != '"' && c != '\\' && c != '/') {
                    return std::nullopt;
                }
            }
            out += c;
        }
        // The loop stops at a quote or at the end of the text, so this fails only for a text that
        // was never closed.
        if (!take('"')) return std::nullopt;
        return out;
    }
    std::optional<double> number() {
        _blanks();
        double value = 0.0;
        const auto [end, ec] = std::from_chars(_text.data() + _at, _text.data() + _text.size(), value);
        // `from_chars` also accepts "inf" and "nan", which the finite check turns away.
        if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
        _at = static_cast<std::size_t>(end - _text.data());
        return value;
    }
    std::optional<bool> boolean() {
        _blanks();
        // What follows the word is not looked at here: "truex" gives true, and the caller then
        // fails on the "x" when it wants a comma or brace.
        for (const auto& [word, value] : {std::pair{std::string_view("true"), true}, {"false", false}})
            if (_text.substr(_at).starts_with(word)) {
                _at += word.size();
                return value;
            }
        return std::nullopt;
    }
    bool null() {
        _blanks();
        if (!_text.substr(_at).starts_with("null")) return false;
        _at += 4;
        return true;
    }

private:
    void _blanks() {
        while (_at < _text.size() && (_text[_at] == ' ' || _text[_at] == '\t' || _text[_at] == '\r')) ++_at;
    }
    std::string_view _text;
    std::size_t _at = 0;
};

std::optional<int> wholeNumber(Reader& in) {
    const auto n = in.number();
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. 2.0 passes; 2.5 and -1 do not.
    if (!n || *n != std::floor(*n) || *n < 0 || *n > 1e9) return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<std::map<std::string, int>> kinds(Reader& in) {
    std::map<std::string, int> out;
    if (!in.take('{')) return std::nullopt;
    if (in.take('}')) return out;
    // A comma must be followed by another entry, so {"key":2,} is refused. A kind given twice
    // keeps its last number.
    do {
        const auto kind = in.text();
        if (!kind || !in.take(':')) return std::nullopt;
        const auto n = wholeNumber(in);
        if (!n) return std::nullopt;
        out[*kind] = *n;
    } while (in.take(','));
    if (!in.take('}')) return std::nullopt;
    return out;
}

/// One field of a record. @return false for a field of no record, or a value of the wrong kind
bool field(Reader& in, const std::string& name, SeedRecord& r, bool& seedSeen) {
    if (name == "seed") {
        const auto n = in.number();
        if (!n || *n < 0 || *n != std::floor(*n)) return false;
        r.seed = static_cast<std::uint64_t>(*n);
        seedSeen = true;
        return true;
    }
    if (name == "faults") {
        const auto k = kinds(in);
        if (k) r.faults = *k;
        return k.has_value();
    }
    if (name == "verdict") {
        const auto v = in.text();
        if (!v || (*v != "passed" && *v != "failed")) return false;
        r.failed = *v == "failed";
        return true;
    }
    if (name == "endedEarly") {
        const auto b = in.boolean();
        r.endedEarly = b.value_or(false);
        return b.has_value();
    }
    if (name == "endedByFault") {
        const auto b = in.boolean();
        r.endedByFault = b.value_or(false);
        return b.has_value();
    }
    if (name == "invariant") {
        // Null leaves the text at its empty default, the counterpart of `toJsonLine` writing null
        // for an empty invariant.
        if (in.null()) return true;
        const auto v = in.text();
        r.invariant = v.value_or("");
        return v.has_value();
    }
    if (name == "reason") {
        const auto v = in.text();
        r.reason = v.value_or("");
        return v.has_value();
    }
    if (name == "programHours") {
        const auto n = in.number();
        r.programHours = n.value_or(0.0);
        return n && *n >= 0.0;
    }
    if (name == "runs" || name == "injected") {
        const auto n = wholeNumber(in);
        (name == "runs" ? r.runs : r.injected) = n.value_or(0);
        return n.has_value();
    }
    // Unknown names make the whole line invalid, so a field added to `toJsonLine` must be added
    // here too.
    return false;
}

}  // namespace

std::string toJsonLine(const SeedRecord& r) {
    std::string faults;
    for (const auto& [kind, n] : r.faults) faults += fmt::format("{}{}:{}", faults.empty() ? "" : ",", quoted(kind), n);
    // Doubled braces print as one, so the three around the faults are a literal pair enclosing the
    // list built above.
    return fmt::format(
        R"({{"seed":{},"faults":{{{}}},"verdict":"{}","endedEarly":{},"endedByFault":{},"invariant":{},"reason":{},"programHours":{:.6f},"runs":{},"injected":{}}})",
        r.seed, faults, r.failed ? "failed" : "passed", r.endedEarly, r.endedByFault,
        r.invariant.empty() ? "null" : quoted(r.invariant), quoted(r.reason), r.programHours, r.runs, r.injected);
}

std::optional<SeedRecord> fromJsonLine(std::string_view line) {
    Reader in(line);
    SeedRecord r;
    bool seedSeen = false;
    if (!in.take('{')) return std::nullopt;
    do {
        const auto name = in.text();
        if (!name || !in.take(':') || !field(in, *name, r, seedSeen)) return std::nullopt;
    } while (in.take(','));
    // The seed is the one field that must be present; others left out keep the defaults of
    // `SeedRecord`. Anything but blanks after the closing brace refuses the line.
    if (!in.take('}') || !in.atEnd() || !seedSeen) return std::nullopt;
    return r;
}

void Totals::add(const SeedRecord& r) {
    ++_trips;
    _faults += r.injected;
    // Rounds rather than truncates, because the product may land just below the whole number:
    // 0.678611 hours must count as 678611.
    _microHours += std::llround(r.programHours * kMicroHoursPerHour);
    if (r.failed) ++_failed;
    // Each trip falls under at most one heading: failed goes before ended early, which goes before
    // ended by fault.
    if (r.endedEarly && !r.failed) ++_early;
    if (r.endedByFault && !r.failed && !r.endedEarly) ++_byFault;
    for (const auto& [kind, n] : r.faults) _byKind[kind] += n;
}

void Totals::print(std::ostream& out) const {
    out << fmt::format(
        "{} trips, {} faults injected, {:.1f} program hours, {} failed, {} ended early, {} ended by a fault the "
        "driver was told of\n",
        _trips, _faults, static_cast<double>(_microHours) / kMicroHoursPerHour, _failed, _early, _byFault);
    if (_byKind.empty()) return;
    out << "faults injected by kind:";
    const char* separator = " ";
    for (const auto& [kind, n] : _byKind) {
        out << separator << kind << ' ' << n;
        separator = ", ";
    }
    out << "\n";
}

std::optional<std::string> seedLine(const SeedRecord& r) {
    // Tested first, so that a failed trip that also ended early is not reported as passed.
    if (r.failed) return fmt::format("seed {}: {}", r.seed, r.reason);
    if (r.endedEarly || r.endedByFault) return fmt::format("seed {}: passed, {}", r.seed, r.reason);
    return std::nullopt;
}

int mergeResults(const std::vector<std::string>& files, std::ostream& out, std::ostream& errors) {
    // Ordered by seed, which makes the report independent of the order of files and lines, except
    // where a seed is repeated.
    std::map<std::uint64_t, SeedRecord> seeds;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            errors << "kelvo-sim: cannot read " << file << "\n";
            return 2;
        }
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            // Binary mode may leave a carriage return at the end of a line, so a blank line can
            // arrive as "\r". On other lines the reader skips it as a blank.
            if (line.empty() || line == "\r") continue;
            const auto record = fromJsonLine(line);
            if (!record) {
                errors << fmt::format("kelvo-sim: {}:{}: not a seed's result\n", file, number);
                return 2;
            }
            if (seeds.contains(record->seed))
                out << fmt::format("seed {} twice: its line at {}:{} counts\n", record->seed, file, number);
            // Replaces the whole earlier record, and since totals are added up only after all
            // files are read, nothing of it is counted.
            seeds[record->seed] = *record;
        }
    }
    Totals totals;
    for (const auto& [seed, record] : seeds) {
        if (const auto line = seedLine(record)) out << *line << "\n";
        totals.add(record);
    }
    totals.print(out);
    return totals.anyFailed() ? 1 : 0;
}

}  // namespace campaign
