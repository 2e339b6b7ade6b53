// The train-file reader on any text: it must neither crash nor keep a consist that the rest of the model cannot
// take (a coach type outside the table, too many coaches, a mass that is not a number), and the text it writes of
// what it read must read back to the same coaches.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "integrator/train/train.h"
#include "integrator/train/weight_curve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTrain train("fuzz_train.dat");
    train.loadText(0, text);
    const int n = train.getCoachCount();
    if (n > CTrain::kMaxCoaches || !std::isfinite(train.getMass())) std::abort();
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
