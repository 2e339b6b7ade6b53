#pragma once
/// The route transfer's part in the start and stop of distributed traction: the transfer object joins the current
/// communicator as a sender and the responder as a receiver (on master and slave alike), and a slave starts its
/// remote route manager; the stop joins the manager's task.
namespace rt {

class CRTCommandChannel;

void registerRouteTransfer(CRTCommandChannel& channel);
/// Starts the remote route manager's task on a slave; nothing on another role.
void startRouteManager();
/// Stops and joins the remote route manager's task; nothing when it does not run.
void stopRouteManager();

}  // namespace rt
