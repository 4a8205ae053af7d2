/*
 * Routes controller calls through a replaceable table. SetOps keeps the pointer, not a copy, so
 * the table must outlive its use.
 */
#include "pages/svcctl.h"

#include "dispctllib/ctl.h"

namespace {

const svcctlops kCtlOps = {ctl::StartDispense, ctl::StartCalDispense, ctl::StartMonitor,   ctl::StopSlot,
                           ctl::GetSlotState,  ctl::GetSlotAmount,    ctl::HasCapabilities};
const svcctlops* vOps = &kCtlOps;

}  // namespace

namespace svcctl {

const svcctlops& Ops() { return *vOps; }
void SetOps(const svcctlops* pOps) { vOps = pOps ? pOps : &kCtlOps; }

}  // namespace svcctl
