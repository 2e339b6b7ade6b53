// The train-file reader on any text: it must neither crash nor keep a consist that the rest of the model cannot
// take (a coach type outside the table, too many coaches, a mass that is not a number), a file it takes must hold
// exactly as many coach lines as its count says, and the text it writes of what it read must read back to the same
// coaches.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "integrator/train/train.h"
#include "integrator/train/weight_curve.h"

namespace {

constexpr int kFileSource = 2;           // the consist came from the file
constexpr std::size_t kHeaderWords = 3;  // length, weight, coach count
constexpr std::size_t kCoachWords = 4;   // type, load, length, mark

bool isInteger(const std::string& word, int& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

/// A file taken with a count of N holds N coach lines of four words each, and no further coach line after them.
bool coachLinesMatchTheCount(const std::string& text, int coaches) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the version
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    int count = 0;
    // Only a file whose length and weight were read goes on to its coaches.
    const auto startsWithNumber = [](const std::string& word) {
        double value = 0.0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        return error == std::errc() && end != word.data();
    };
    if (words.size() < kHeaderWords || !startsWithNumber(words[0]) || !startsWithNumber(words[1]) ||
        !isInteger(words[2], count) || count <= 0)
        return true;
    const std::size_t end = kHeaderWords + kCoachWords * static_cast<std::size_t>(count);
    int next = 0;
    return coaches == count && words.size() >= end && (words.size() == end || !isInteger(words[end], next));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTrain train("fuzz_train.dat");
    train.loadText(0, text);
    const int n = train.getCoachCount();
    if (n > CTrain::kMaxCoaches || !std::isfinite(train.getMass())) std::abort();
    if (train.paramSource() == kFileSource && !coachLinesMatchTheCount(text, n)) std::abort();
    const CTrainWeightCurve curve(train);
    if (!std::isfinite(curve.getLength())) std::abort();

    CTrain back("fuzz_train.dat");
    back.loadText(0, train.fileText());
    if (back.getCoachCount() != n) std::abort();
    for (int i = 0; i < n; ++i) {
        Coache a, b;
        train.getCoach(i, a);
        back.getCoach(i, b);
        if (a.getType() != b.getType() || a.isEmpty() != b.isEmpty()) std::abort();
    }
    return 0;
}
