/* Holds the table engine's data-byte lock (2^40 + 1) on a file for a few seconds through
 * LockFileEx, for scripts/measure-wine-locks.sh: does a Linux process see it? */
#include <windows.h>
#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    HANDLE h = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return 3;
    OVERLAPPED o = {0};
    o.Offset = 1;      /* 2^40 + 1: low word 1, high word 256 */
    o.OffsetHigh = 256;
    const DWORD kind = (argv[2][0] == L'x') ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!LockFileEx(h, kind | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) return 4;
    printf("locked\n");
    fflush(stdout);
    Sleep(argc > 3 ? (DWORD)_wtoi(argv[3]) : 4000);
    return 0;
}
