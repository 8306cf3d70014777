#!/usr/bin/python3
"""What a shared folder does for the data tables: writes seen by other processes, byte-range
locks (classic and open-file-description fcntl locks) between processes, mmap reads, reads
right after writes while others open the file,
rename over an existing file, O_EXCL creation, truncation and syncing.

  share-probe.py FOLDER [OTHER_VIEW ...]

FOLDER is the folder on the mount. Each OTHER_VIEW is the same folder seen another way (a
second mount of the same share, or the server's own folder): the probe reports whether
writes and locks cross between FOLDER and it, as between two workstations.

Lines start with "ok", "FAIL" or "info". FAIL is what the tables cannot do without (writes
seen, locks that exclude, rename, O_EXCL, truncate, sync) and makes the exit code 1;
"info NOT" is a weaker guarantee the program has to live with (a removal or a replace
refused, or seen half done, for a moment).
"""
import fcntl
import mmap
import os
import struct
import subprocess
import sys
import time

failures = 0


def report(ok, text, required=True):
    global failures
    if ok:
        print("ok    " + text)
    elif required:
        failures += 1
        print("FAIL  " + text)
    else:
        print("info  NOT " + text)


def lock_struct(kind, start, length):
    # struct flock on Linux x86-64/aarch64: short l_type, short l_whence, off_t l_start,
    # off_t l_len, pid_t l_pid (l_pid must be 0 for open-file-description locks).
    return struct.pack("hhqqi4x", kind, os.SEEK_SET, start, length, 0)


def try_lock(fd, ofd, kind, start, length):
    cmd = fcntl.F_OFD_SETLK if ofd else fcntl.F_SETLK
    try:
        fcntl.fcntl(fd, cmd, lock_struct(kind, start, length))
        return True
    except OSError:
        return False


class Holder:
    """Another process that opens PATH itself and holds one lock until closed."""

    def __init__(self, path, ofd, kind, start, length):
        self.p = subprocess.Popen(
            [sys.executable, __file__, "--hold", path, "1" if ofd else "0", str(kind), str(start), str(length)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.answer = self.p.stdout.readline().strip()

    def close(self):
        self.p.stdin.write("\n")
        self.p.stdin.flush()
        self.p.wait(10)


def hold_main(path, ofd, kind, start, length):
    fd = os.open(path, os.O_RDWR)
    print("locked" if try_lock(fd, ofd == "1", int(kind), int(start), int(length)) else "refused", flush=True)
    sys.stdin.readline()


def other_process(code, *args):
    """Runs a small piece of Python in another process; returns its stdout."""
    return subprocess.run([sys.executable, "-c", code, *args], check=True, capture_output=True, text=True).stdout


READ_AT = "import os,sys\nfd=os.open(sys.argv[1],os.O_RDONLY)\nprint(os.pread(fd,int(sys.argv[3]),int(sys.argv[2])).decode('latin-1'))"
WRITE_AT = "import os,sys\nfd=os.open(sys.argv[1],os.O_RDWR)\nos.pwrite(fd,sys.argv[3].encode(),int(sys.argv[2]))"


def probe_locks(a_path, b_path, label, required):
    """Locks taken on a_path by one process against another process on b_path."""
    for ofd_a, ofd_b, name in ((False, False, "classic"), (True, True, "OFD"), (False, True, "classic vs OFD")):
        h = Holder(a_path, ofd_a, fcntl.F_WRLCK, 0, 10)
        if h.answer != "locked":
            report(False, f"{label}: {name} write lock taken at all")
            h.close()
            continue
        fd = os.open(b_path, os.O_RDWR)
        report(not try_lock(fd, ofd_b, fcntl.F_WRLCK, 5, 10), f"{label}: {name} write lock on an overlapping range is refused", required)
        report(not try_lock(fd, ofd_b, fcntl.F_RDLCK, 0, 1), f"{label}: {name} read lock under another's write lock is refused", required)
        report(try_lock(fd, ofd_b, fcntl.F_WRLCK, 10, 5), f"{label}: {name} write lock on a disjoint range is granted", required)
        os.close(fd)
        h.close()
        fd = os.open(b_path, os.O_RDWR)
        report(try_lock(fd, ofd_b, fcntl.F_WRLCK, 0, 10), f"{label}: {name} lock is granted once the holder has gone", required)
        os.close(fd)
    h = Holder(a_path, True, fcntl.F_RDLCK, 0, 10)
    fd = os.open(b_path, os.O_RDWR)
    report(try_lock(fd, True, fcntl.F_RDLCK, 0, 10), f"{label}: two read locks share a range", required)
    report(not try_lock(fd, True, fcntl.F_WRLCK, 0, 10), f"{label}: a write lock under another's read lock is refused", required)
    os.close(fd)
    h.close()


def probe_visibility(a_path, b_path, label, required):
    fd = os.open(a_path, os.O_RDWR)
    os.pwrite(fd, b"0123456789", 0)
    report(other_process(READ_AT, b_path, "0", "10").strip() == "0123456789", f"{label}: a write is read by another process", required)
    # The reader keeps the file open and mapped while the other process changes and extends it.
    before = os.pread(fd, 10, 0)
    m = mmap.mmap(fd, 10, mmap.MAP_SHARED, mmap.PROT_READ)
    other_process(WRITE_AT, b_path, "0", "ABCDEFGHIJ")
    size = os.fstat(fd).st_size
    other_process(WRITE_AT, b_path, str(size), "tail")
    time.sleep(0.05)
    report(before == b"0123456789" and os.pread(fd, 10, 0) == b"ABCDEFGHIJ", f"{label}: an open handle reads another process's overwrite", required)
    report(m[:10] == b"ABCDEFGHIJ", f"{label}: a mapping shows another process's overwrite", required)
    report(os.fstat(fd).st_size == size + 4 and os.pread(fd, 4, size) == b"tail", f"{label}: an open handle sees another process's append (size and bytes)", required)
    m.close()
    os.close(fd)


def probe_files(folder):
    a = os.path.join(folder, "probe-a.tmp")
    b = os.path.join(folder, "probe-b.tmp")
    with open(a, "wb") as f:
        f.write(b"new")
    with open(b, "wb") as f:
        f.write(b"old")
    try:
        os.rename(a, b)
        with open(b, "rb") as f:
            report(f.read() == b"new", "rename replaces an existing file")
    except OSError as e:
        report(False, f"rename replaces an existing file ({e})")
    # Another process reading the file at that moment (a settings or counters file read
    # while a peer replaces it).
    with open(a, "wb") as f:
        f.write(b"newer")
    reader = os.open(b, os.O_RDONLY)
    try:
        os.rename(a, b)
        report(os.pread(reader, 3, 0) == b"new", "rename replaces a file another handle has open; that handle reads the old file", required=False)
    except OSError as e:
        report(False, f"rename replaces a file another handle has open ({e})", required=False)
        os.remove(a)
    os.close(reader)
    try:
        os.close(os.open(b, os.O_RDWR | os.O_CREAT | os.O_EXCL))
        report(False, "O_EXCL refuses an existing file")
    except FileExistsError:
        report(True, "O_EXCL refuses an existing file")
    fd = os.open(b, os.O_RDWR)
    os.ftruncate(fd, 1)
    report(os.fstat(fd).st_size == 1 and os.stat(b).st_size == 1, "ftruncate shortens the file")
    try:
        os.fdatasync(fd)
        report(True, "fdatasync")
    except OSError as e:
        report(False, f"fdatasync ({e})")
    os.close(fd)
    try:
        d = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        os.fsync(d)
        os.close(d)
        report(True, "fsync of the folder", required=False)
    except OSError as e:
        report(False, f"fsync of the folder ({e})", required=False)
    os.remove(b)


CLOSE_REMOVE = """
import os,sys
failed=0
for i in range(int(sys.argv[2])):
    n=os.path.join(sys.argv[1],"probe-cr-%d-%d.tmp"%(os.getpid(),i))
    fd=os.open(n,os.O_RDWR|os.O_CREAT|os.O_TRUNC,0o644); os.pwrite(fd,b"x"*600,0); os.close(fd)
    try: os.remove(n)
    except OSError:
        failed+=1
        try: os.remove(n)
        except OSError: pass
print(failed)
"""


def probe_close_remove(folder, processes=4, rounds=150):
    # A table's journal is written, closed and removed at once, by several workstations.
    ps = [subprocess.Popen([sys.executable, "-c", CLOSE_REMOVE, folder, str(rounds)], stdout=subprocess.PIPE, text=True)
          for _ in range(processes)]
    failed = sum(int(p.communicate()[0].strip() or 0) for p in ps)
    report(failed == 0, f"a file removed right after it is closed is gone ({failed} of {processes * rounds} removals failed, {processes} processes at once)", required=False)
    for name in os.listdir(folder):
        if name.startswith("probe-cr-"):
            os.remove(os.path.join(folder, name))


REPLACE_READER = """
import os,sys,time
missing=0;t=time.time()
while time.time()-t<float(sys.argv[2]):
    try:
        with open(sys.argv[1],"rb") as f: f.read()
    except FileNotFoundError: missing+=1
print(missing)
"""


def probe_replace_reader(folder, seconds=3.0):
    # A settings file is replaced by a rename while other workstations read it.
    target = os.path.join(folder, "probe-set.ini")
    with open(target, "wb") as f:
        f.write(b"X=0\r\n")
    reader = subprocess.Popen([sys.executable, "-c", REPLACE_READER, target, str(seconds)], stdout=subprocess.PIPE, text=True)
    t = time.time()
    done = busy = 0
    while time.time() - t < seconds:
        tmp = target + ".new"
        with open(tmp, "wb") as f:
            f.write(b"X=%d\r\n" % done)
        try:
            os.rename(tmp, target)
            done += 1
        except OSError:
            busy += 1
            os.remove(tmp)
    missing = int(reader.communicate()[0].strip() or 0)
    report(missing == 0, f"a reader never finds a file missing while it is replaced by rename ({missing} misses, {done} replaces)", required=False)
    report(busy == 0, f"rename over a file a reader has open succeeds ({busy} of {done + busy} refused)", required=False)
    os.remove(target)


OPEN_READER = """
import os,sys,time
t=time.time()
while time.time()-t<float(sys.argv[2]):
    fd=os.open(sys.argv[1],os.O_RDONLY)
    os.pread(fd,4096,0)
    os.close(fd)
"""


def probe_read_after_write(folder, seconds=3.0, readers=2):
    # A table's header is written and read back at once while other workstations open the
    # table and read it. On some mounts the open drops the cached pages during the write
    # and the read fills them again with the bytes from before it; one more open of the
    # file after the write (what the program does after its writes) drops those again.
    target = os.path.join(folder, "probe-header.bin")
    with open(target, "wb") as f:
        f.write(b"\0" * 8192)
    ps = [subprocess.Popen([sys.executable, "-c", OPEN_READER, target, str(seconds)]) for _ in range(readers)]
    fd = os.open(target, os.O_RDWR)
    t = time.time()
    n = stale = stale_after_open = 0
    while time.time() - t < seconds:
        n += 1
        want = struct.pack("<Q", n) * 4
        os.pwrite(fd, want, 0)
        if os.pread(fd, len(want), 0) != want:
            stale += 1
            os.close(os.open(target, os.O_RDONLY))
            if os.pread(fd, len(want), 0) != want:
                stale_after_open += 1
    os.close(fd)
    for p in ps:
        p.wait()
    report(stale == 0, f"a read right after a write returns it while others open and read the file ({stale} of {n} stale)", required=False)
    report(stale_after_open == 0, f"one more open of the file after the write makes the read return it ({stale_after_open} of {stale} still stale)")
    os.remove(target)


def main(argv):
    if len(argv) >= 2 and argv[1] == "--hold":
        hold_main(*argv[2:7])
        return 0
    if len(argv) < 2:
        print(__doc__)
        return 2
    folder = argv[1]
    path = os.path.join(folder, "probe-lock.bin")
    with open(path, "wb") as f:
        f.write(b"\0" * 64)
    print(f"== {folder}")
    probe_visibility(path, path, "same view", True)
    probe_locks(path, path, "same view", True)
    probe_files(folder)
    probe_close_remove(folder)
    probe_replace_reader(folder)
    probe_read_after_write(folder)
    for other in argv[2:]:
        print(f"== {folder} against {other} (as two workstations)")
        o = os.path.join(other, "probe-lock.bin")
        probe_visibility(path, o, "other view", False)
        probe_locks(path, o, "other view", False)
    os.remove(path)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
