// The trains in use, and what the lower subsystems read of them through the motion model's facade.
#include "facades/rt.h"
#include "integrator/train/train.h"
#include "kernel/settings/paths.h"

namespace integrator::train {

CTrain& single() {
    static CTrain own(kernel::getPath(kernel::kPathData) + "Train.dat");
    return own;
}

CTrain& rt() {
    static CTrain coupled(kernel::getPath(kernel::kPathData) + "TrainRT.dat");
    return coupled;
}

CTrain& main() {
    return rt::isMaster() ? rt() : single();
}

}  // namespace integrator::train

namespace integrator {
namespace {

CTrain& of(TrainKind kind) {
    return kind == TrainKind::Rt ? train::rt() : train::single();
}

}  // namespace

double trainMass(TrainKind kind) {
    return of(kind).getMass();
}
double trainLength(TrainKind kind) {
    return of(kind).getLength();
}
double trainConsistLength(TrainKind kind) {
    return of(kind).consistLength();
}
unsigned trainCoachCount(TrainKind kind) {
    return static_cast<unsigned>(of(kind).getCoachCount());
}
int trainVlimCategory(TrainKind kind) {
    return of(kind).trainType();
}
bool loadTrain(TrainKind kind) {
    return of(kind).load(static_cast<int>(kind));
}
bool saveTrain(TrainKind kind) {
    return of(kind).save();
}
void adaptRtTrain() {
    train::rt().ensureCovers(train::single());
}
CoachInfo trainCoach(TrainKind kind, unsigned index) {
    Coache c;
    if (index > static_cast<unsigned>(CTrain::kMaxCoaches) || !of(kind).getCoach(static_cast<int>(index), c)) return {};
    return {true, c.getType(), c.getWeight(), c.getZagruzka()};
}
void addTrainListener(TrainKind kind, ITrainListener* listener) {
    of(kind).addListener(listener);
}

}  // namespace integrator
