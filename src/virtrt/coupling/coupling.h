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

// The partner's synchronised settings. 0 each with virtual coupling off; on the wrong train the value given.
KELVO_API double forwardTrainIUst();  ///< A; 0
KELVO_API double backwordTrainIUst();
KELVO_API double forwardTrainIUstStart();  ///< A; 0
KELVO_API double backwordTrainIUstStart();
KELVO_API double forwardTrainIUstMax();  ///< A; 0
KELVO_API double backwordTrainIUstMax();
KELVO_API double forwardTrainFMax();  ///< N; 900 kN
KELVO_API double backwordTrainFMax();
KELVO_API double forwardTrainPtStep();  ///< Pa; 70000
KELVO_API double backwordTrainPtStep();
KELVO_API double forwardTrainPtNextStep();  ///< Pa; 40000
KELVO_API double backwordTrainPtNextStep();
KELVO_API double forwardTrainPtMinLapTime();  ///< s; the own setting
KELVO_API double backwordTrainPtMinLapTime();
KELVO_API double forwardTrainPtReleaseTime();  ///< s; 60
KELVO_API double backwordTrainPtReleaseTime();
KELVO_API double forwardTrainIUstRecup();  ///< A; 970
KELVO_API double backwordTrainIUstRecup();
KELVO_API double forwardTrainFRecup();  ///< N; 500 kN
KELVO_API double backwordTrainFRecup();
KELVO_API double forwardTrainVTolerance();  ///< m/s; 4 km/h
KELVO_API double backwordTrainVTolerance();
KELVO_API double forwardTrainPtTime();  ///< s; 10
KELVO_API double backwordTrainPtTime();

/// The partner's dynamic speed limits as last received; empty when neutral.
KELVO_API DynVlims forwardTrainDynVlims();
KELVO_API DynVlims backwordTrainDynVlims();

}  // namespace virtrt
