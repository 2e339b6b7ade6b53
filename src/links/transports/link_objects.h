#pragma once
/// The link objects by identifier. Each is built on first use and lives until the program ends; their tasks are
/// joined when distributed traction or virtual coupling stops.
#include "facades/links.h"

namespace links {

/// The VEBR radio link and its CQPSK twin (identifiers 3 and 6).
CRTLink& vebrLink();
CRTLink& cqpskLink();

}  // namespace links
