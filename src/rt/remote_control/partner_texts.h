#pragma once
/// The short texts that the cab screens show of the partner under distributed traction: the slave's state on the
/// master ("[пассив]", "ТЦ", "M->-80кН" ...), the master's command on a slave ("выб", "ТЦ", a force ...), and what is
/// being synchronised at the moment. Built from copies of the partner's state; texts in code page 1251.
#include <string>

#include "rt/messages/state_records.h"

namespace rt {

/// The slave's state from its state message.
std::string slaveStateText(const CRTSlaveState& slave);
/// The master's command from its state message, the traction force the traction-information receiver holds (N)
/// and the pressure receiver's brake-cylinder flag.
std::string masterCommandText(const CRTMasterState& master, double force, bool cylinderFilled);
/// The first non-empty of: the send manager's pending parameter, the receive manager's, with `withRoute` the
/// remote route manager's status, and the data block that the link of RT channel 1 receives or sends; empty when
/// there is none or no communicator.
std::string syncActivityText(bool withRoute);

}  // namespace rt
