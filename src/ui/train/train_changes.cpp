#include "ui/train/train_changes.h"

#include "facades/ui.h"
#include "integrator/train/train.h"
#include "storage/limits/vlims.h"
#include "storage/names/route_names.h"

namespace ui {

namespace {
constexpr int kPopupLife = 3;  // paints
}

CTrain& selectTrain(int mode) {
    return mode == 0 || mode == 2 ? integrator::train::single() : integrator::train::main();
}

void applyTrainChanges(int mode) {
    // Mode 2 edits the own train: its own file must be written, or the correction is lost at the next start.
    storage::train::saveDelayed(mode == 0 || mode == 2 ? 0 : 1);
    storage::vlims::mergeVLims(false);
    storage::recalcIntegratorCurves(true, 0.0, 0.0);
}

void notify(std::string_view caption, std::string_view text) {
    messageBox(caption, text, kPopupLife, 0, 0, 0);
}

}  // namespace ui
