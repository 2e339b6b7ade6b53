#pragma once
// The SDO layer, where it is part of the build.
#if __has_include("canopen/sdo/cano_sdo.h")
#include "canopen/sdo/cano_sdo.h"
#include "canopen/sdo/sdo_download.h"
#include "canopen/sdo/sdo_upload.h"
#define KELVO_CANOPEN_HAS_SDO 1
#define KELVO_SDO_OVERRIDE override
#else
#define KELVO_CANOPEN_HAS_SDO 0
#define KELVO_SDO_OVERRIDE
#endif
