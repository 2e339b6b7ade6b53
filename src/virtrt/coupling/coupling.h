#pragma once
/// The questions about the partner train beyond those of facades/virtrt.h, for the screens above virtual coupling:
/// the gap as it stood at the last message, the partner's make-up, its synchronised settings and its dynamic speed
/// limits. The same rules hold: a forward function answers on the following train, its backword twin on the leading
/// train, and each answers its neutral value on the other train and with virtual coupling off. Each value is read
/// from its source under that source's lock; values of different sources are not taken together.
#include <string>

#include "facades/virtrt.h"
#include "virtrt/coupling/dyn_vlims.h"

namespace virtrt {

/// The text of a control mode, 8 characters: "ручной  ", "кн.конт.", "автовед.", else "????????".
std::string ctrlModeName(int mode);

/// m: the gap as it stood when the last message arrived, not limited below; plus infinity when neutral or while the
/// route comparison is unknown. Before any message the forward gap is plus infinity and the backword one minus
/// infinity.
double forwardTrainLastKnownDist();
double backwordTrainLastKnownDist();

// The train behind, beyond facades/virtrt.h (neutral after each).
double backwordTrainA();                        ///< m/s²; 0
bool isBackwordTrainKkmRunning();               ///< true
bool isBackwordTrainEmergency();                ///< false
sensors::alsn::Light backwordTrainAlsnLight();  ///< NoCode

// The make-up of the partner (0 neutral in each).
double forwardConsistWeight();  ///< kg
double backwordConsistWeight();
double forwardTrainWeight();  ///< kg, consist and locomotive sections
double backwordTrainWeight();
int forwardLocoSectNum();
int backwordLocoSectNum();
/// The series code of the partner locomotive; 0 while the connection knows none.
unsigned char forwardLocoType();
unsigned char backwordLocoType();

// The partner's synchronised settings. 0 each with virtual coupling off; on the wrong train the value given.
double forwardTrainIUst();  ///< A; 0
double backwordTrainIUst();
double forwardTrainIUstStart();  ///< A; 0
double backwordTrainIUstStart();
double forwardTrainIUstMax();  ///< A; 0
double backwordTrainIUstMax();
double forwardTrainFMax();  ///< N; 900 kN
double backwordTrainFMax();
double forwardTrainPtStep();  ///< Pa; 70000
double backwordTrainPtStep();
double forwardTrainPtNextStep();  ///< Pa; 40000
double backwordTrainPtNextStep();
double forwardTrainPtMinLapTime();  ///< s; the own setting
double backwordTrainPtMinLapTime();
double forwardTrainPtReleaseTime();  ///< s; 60
double backwordTrainPtReleaseTime();
double forwardTrainIUstRecup();  ///< A; 970
double backwordTrainIUstRecup();
double forwardTrainFRecup();  ///< N; 500 kN
double backwordTrainFRecup();
double forwardTrainVTolerance();  ///< m/s; 4 km/h
double backwordTrainVTolerance();
double forwardTrainPtTime();  ///< s; 10
double backwordTrainPtTime();

/// The partner's dynamic speed limits as last received; empty when neutral.
DynVlims forwardTrainDynVlims();
DynVlims backwordTrainDynVlims();

}  // namespace virtrt
