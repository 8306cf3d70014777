// The other lists of the lists menu and the register's "Export DBF persoane".
#pragma once

#include "ui/AppContext.h"

namespace focuvia {

void runPersonsAges(AppContext& ctx);       // "Lista persoanelor si varsta"
void runMembersSituation(AppContext& ctx);  // "Situatia membrilor"
void runRiskControl(AppContext& ctx);       // "Control bazat pe profilul de risc"
void runPersonsDbf(AppContext& ctx);        // register "Export DBF persoane"

}  // namespace focuvia
