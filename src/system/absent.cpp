// The system process and the host interface are not built yet: there is no start sequence whose start key or
// restart could act. The file goes when the system process comes.
#include "facades/system.h"

namespace KERNEL {
void PUSK() {}
}  // namespace KERNEL

namespace kernel {
void requestRestart() {}
}  // namespace kernel
