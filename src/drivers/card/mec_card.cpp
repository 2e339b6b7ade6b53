#include "drivers/card/mec_card.h"

#include <atomic>

namespace {
std::atomic<MecCard*> g_card{nullptr};
}

MecCard* MecCard::instance() {
    return g_card.load();
}

void MecCard::publish(MecCard* card) {
    g_card.store(card);
}
