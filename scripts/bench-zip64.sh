#!/usr/bin/env bash
# The installer's archive reader over a zip64 archive of many entries (ENTRIES, default 200000,
# empty files with 55-character names, as Python's zipfile writes them): the time to open the
# archive and read one entry, and the memory the directory takes per entry (peak resident memory
# against an archive of ten entries). LIST_PAYLOAD names the build's marquill_list_payload
# (default build-dev's), which opens the archive as a stream of its file, as a library beside the
# installer is read.
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${ENTRIES:-200000}
lister=$(realpath "${LIST_PAYLOAD:-build-dev/tests/marquill_list_payload}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$entries" <<'PY'
import os, sys, zipfile
work, count = sys.argv[1], int(sys.argv[2])
for name, n in (("few.zip", 10), ("many.zip", count)):
    with zipfile.ZipFile(os.path.join(work, name), "w") as zf:
        for i in range(n):
            zf.writestr(zipfile.ZipInfo("ContentLibrary/Samples/Grand Piano/Velocity %06d.orv3" % i), b"")
PY

measure() { # measure ZIP: sets SECONDS_TAKEN and KB
    /usr/bin/time -f "%e %M" -o "$work/time" "$lister" "$work/$1" --text \
        "ContentLibrary/Samples/Grand Piano/Velocity 000005.orv3" > /dev/null
    read -r SECONDS_TAKEN KB < "$work/time"
}

measure few.zip
few_kb=$KB
measure many.zip
echo "open $entries entries and read one: $SECONDS_TAKEN s, peak $KB KB (ten entries: $few_kb KB)"
echo "memory per entry: $(((KB - few_kb) * 1024 / entries)) bytes (names of 55 characters)"
