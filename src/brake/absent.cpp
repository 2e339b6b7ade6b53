// The recuperation test is not built yet. The file goes when it comes.
#include "facades/brake.h"

namespace brake {
void startTestRecup() {}
void stopTestRecup() {}
}  // namespace brake
