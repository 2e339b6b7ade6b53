#pragma once
/// The questions about the partner train beyond those of facades/virtrt.h, for the screens above virtual coupling:
/// the gap as it stood at the last message, the partner's make-up, its synchronised settings and its dynamic speed
/// limits. The same rules hold: a forward function answers on the following train, its backword twin on the leading
/// train, and each answers its neutral value on the other train and with virtual coupling off. Each value is read
/// from its source under that source's lock; values of different sources are not taken together. Each is exported to
/// hosts.
#include <string>

#include "facades/virtrt.h"
#include "virtrt/coupling/dyn_vlims.h"

namespace virtrt {

/// The text of a control mode, 8 characters: "ручной  ", "кн.конт.", "автовед.", else "????????".
KELVO_API std::string ctrlModeName(int mode);

/// m: the gap as it stood when the last message arrived, not limited below; plus infinity when neutral or while the
/// route comparison is unknown. Before any message the forward gap is plus infinity and the backword one minus
/// infinity.
KELVO_API double forwardTrainLastKnownDist();
KELVO_API double backwordTrainLastKnownDist();

// The train behind, beyond facades/virtrt.h (neutral after each).
KELVO_API double backwordTrainA();                        ///< m/s²; 0
KELVO_API bool isBackwordTrainKkmRunning();               ///< true
KELVO_API bool isBackwordTrainEmergency();                ///< false
KELVO_API sensors::alsn::Light backwordTrainAlsnLight();  ///< NoCode

// The make-up of the partner (0 neutral in each).
KELVO_API double forwardConsistWeight();  ///< kg
KELVO_API double backwordConsistWeight();
KELVO_API double forwardTrainWeight();  ///< kg, consist and locomotive sections
KELVO_API double backwordTrainWeight();
KELVO_API int forwardLocoSectNum();
KELVO_API int backwordLocoSectNum();
/// The series code of the partner locomotive; 0 while the connection knows none.
KELVO_API unsigned char forwardLocoType();
KELVO_API unsigned char backwordLocoType();

/// The partner's synchronised settings: each line declares forwardTrain<Name>() and backwordTrain<Name>(), with the
/// setting's unit and what both answer on the wrong train. 0 each with virtual coupling off.
#define KELVO_VIRTRT_SETTING_QUERIES(Name) \
    KELVO_API double forwardTrain##Name(); \
    KELVO_API double backwordTrain##Name()

KELVO_VIRTRT_SETTING_QUERIES(IUst);           ///< A; 0
KELVO_VIRTRT_SETTING_QUERIES(IUstStart);      ///< A; 0
KELVO_VIRTRT_SETTING_QUERIES(IUstMax);        ///< A; 0
KELVO_VIRTRT_SETTING_QUERIES(FMax);           ///< N; 900 kN
KELVO_VIRTRT_SETTING_QUERIES(PtStep);         ///< Pa; 70000
KELVO_VIRTRT_SETTING_QUERIES(PtNextStep);     ///< Pa; 40000
KELVO_VIRTRT_SETTING_QUERIES(PtMinLapTime);   ///< s; the own setting
KELVO_VIRTRT_SETTING_QUERIES(PtReleaseTime);  ///< s; 60
KELVO_VIRTRT_SETTING_QUERIES(IUstRecup);      ///< A; 970
KELVO_VIRTRT_SETTING_QUERIES(FRecup);         ///< N; 500 kN
KELVO_VIRTRT_SETTING_QUERIES(VTolerance);     ///< m/s; 4 km/h
KELVO_VIRTRT_SETTING_QUERIES(PtTime);         ///< s; 10

#undef KELVO_VIRTRT_SETTING_QUERIES

/// The partner's dynamic speed limits as last received; empty when neutral.
KELVO_API DynVlims forwardTrainDynVlims();
KELVO_API DynVlims backwordTrainDynVlims();

}  // namespace virtrt
