// Each test runs as on a computer of its own. Before every test the per-machine settings
// folder (FOCUVIA_MACHINE_DIR), HOME (and with it $HOME/Salvari_Date), the XDG config and
// data folders and the single-instance name (FOCUVIA_INSTANCE) are pointed into a fresh
// temporary folder; after the test they are put back and the folder is removed. Programs
// the test starts inherit them, so nothing a test does reaches /etc/focuvia, the user's
// home or another test program running at the same time.
#pragma once

#include <QString>

namespace focuvia::test {

// Registers the per-test machine with GoogleTest; every test main() calls it after
// InitGoogleTest.
void installTestMachine();

// The temporary machine folder of the running test (empty outside a test).
QString testMachineRoot();

}  // namespace focuvia::test
