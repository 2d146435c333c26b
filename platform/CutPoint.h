// CutPoint: the named instants at which the power-cut test stops the gateway to take a copy of its
// disk, as if the power had gone then.
//
// The gateway reaches a point by calling reach(name) where the disk is in the state the name says
// ("pair-written": a pair is complete under its temporary names, not yet synced; "before-sync",
// "after-sync", ...; tests/powercut/ lists them all). Nothing happens unless the environment
// variable VELQUORIN_CUT_AT names the point, as "NAME" (its first time) or "NAME#N" (its N-th
// time): the process then stops itself (SIGSTOP) there, and the test, which waits for that, copies
// the frozen file system and kills it. Set by the power-cut test only. Any thread; the count is
// shared by all of them.
#pragma once

#include <string_view>

namespace CutPoint {

// Stops the process here when VELQUORIN_CUT_AT names this point and this is its time.
void reach(std::string_view name);

// Whether VELQUORIN_NO_SYNC is set: the power-cut test's negative control turns the spool's syncs
// into no-ops with it, to prove that the test would see a spool that does not sync.
bool syncsTurnedOff();

}  // namespace CutPoint
