"""The scratch folder of a bench run: its disk space and its random source files."""
import os
import shutil
import subprocess

from .options import MiB, size_label

CHUNK = 4 * MiB
CONTAINER_MAGIC = 0x56  # 'V': a file that opens with it is taken for a container


def space_needed(options):
    """Bytes the scratch folder holds at its fullest.

    Per size: the source, the two containers and the openssl ciphertext the decrypting
    commands read, two more containers for each of the whole-file and the Wine rows, and
    the one target being written (each is deleted after its run). A size's files go
    when its rows are done, unless they are kept.
    """
    def per_size(size):
        inputs = 4 * size
        if size == options.whole_file_size:
            inputs += 2 * size
        if size == options.wine_size:
            inputs += 2 * size
        return inputs

    margin = 64 * MiB  # installations, logs, the time files
    largest_target = max(options.sizes)
    # The large round trip of the Windows build: its source, a container and the opened file.
    # The large comparison keeps a native and a Wine container of each version at once.
    large = 6 * options.wine_large_size + margin
    large = max(large, 3 * options.wine_huge_size + margin)
    if options.keep:
        return max(sum(per_size(s) for s in options.sizes) + largest_target + margin, large)
    return max(max(per_size(s) + s for s in options.sizes) + margin, large)


def check_space(folder, options):
    needed = space_needed(options)
    free = shutil.disk_usage(folder).free
    print(f"bench: {free / MiB:,.0f} MiB free in {folder}, this run needs about "
          f"{needed / MiB:,.0f} MiB")
    if free < needed:
        raise SystemExit(
            f"bench: not enough disk space in {folder}: {free / MiB:,.0f} MiB free, about "
            f"{needed / MiB:,.0f} MiB needed for sizes "
            f"{', '.join(size_label(s) for s in options.sizes)}. Free some space or choose "
            "smaller sizes with BENCH_SIZES.")


def make_random_file(path, size):
    """size bytes from /dev/urandom whose first byte is not the container magic."""
    with open("/dev/urandom", "rb") as source, open(path, "wb") as target:
        left = size
        while left:
            chunk = bytearray(source.read(min(CHUNK, left)))
            if left == size and chunk[0] == CONTAINER_MAGIC:
                chunk[0] = CONTAINER_MAGIC + 1
            target.write(chunk)
            left -= len(chunk)


def read_once(path):
    """Reads path whole, so that its pages sit in the page cache before the timed runs."""
    with open(path, "rb", buffering=0) as file:
        while file.read(CHUNK):
            pass


def remove(path):
    """Removes a file, or a folder with what it holds (a batch's target folder)."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def drop_from_cache(path):
    """Drops one file's pages from the page cache, as if it had not been read since the
    machine started, and returns how many of its bytes are still resident (fincore).

    Only this file: a global drop (/proc/sys/vm/drop_caches) would slow every other job
    on the machine and the other files of the run. Pages the kernel still has to write
    cannot be dropped, so the file is written out first.
    """
    with open(path, "rb") as file:
        os.fsync(file.fileno())
        os.posix_fadvise(file.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)
    return resident_bytes(path)


def resident_bytes(path):
    """The bytes of path in the page cache, by util-linux's fincore (mincore(2))."""
    result = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES",
                             str(path)], capture_output=True, text=True, check=True)
    return int(result.stdout.split()[0])
