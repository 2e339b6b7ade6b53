// The host's declarations compiled alone, for their debug information: every class as the host lays it out.
#include "declarations.h"

// A class template is laid out only where it is used.
template struct driver::Screen<20, 8>;
