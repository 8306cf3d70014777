// Where the tests find the programs of this build: focuvia, focuvia-tool, the updater and
// the backup server. FOCUVIA_TOOL (set by ctest) or FOCUVIA_BACKUP_SERVER name another
// copy; otherwise each is the one in the build folder this test program belongs to,
// found from the test program's own location (<build>/tests/test_x), else the build
// folder it was compiled in. A test program run alone thus finds the same programs as
// under ctest.
#pragma once

#include <gtest/gtest.h>

#include <QString>

namespace focuvia::test {

// Skips a test in the Windows build's run (under Wine), saying why: a test that starts a
// Linux program (LibreOffice, python3, GDAL, openssl, a shell script, the backup server,
// which is built for POSIX only) or checks a rule of the Linux build. Does nothing on Linux.
#ifdef _WIN32
#define FOCUVIA_LINUX_ONLY(reason) GTEST_SKIP() << "Linux only: " << (reason)
#else
#define FOCUVIA_LINUX_ONLY(reason) static_cast<void>(0)
#endif

// The build folder of the running test program.
QString buildFolder();
QString programPath();       // <build>/focuvia
QString updaterPath();       // <build>/focuvia-updater
QString toolPath();          // FOCUVIA_TOOL, else <build>/tools/focuvia-tool
QString backupServerPath();  // FOCUVIA_BACKUP_SERVER, else <build>/tools/backup-server/focuvia-backup-server

// Success when program is an executable file; otherwise a failure that names it.
::testing::AssertionResult isBuilt(const QString& program);

}  // namespace focuvia::test
