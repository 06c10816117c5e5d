#!/bin/bash
# Side-by-side CPU times of our image pipeline and other tools on the same photos, single-threaded.
#   bench/imaging/compare.sh [BUILD_DIR] [PHOTO_COUNT] [REPEAT]
# Photos from $TW_CORPUS/photos (default /work/corpus/photos). Prints per-photo medians and the
# median ratio per target. Our steps are timed inside the process (CPU clock, start-up and library
# loading excluded, as for one step of the running builder); the other tools as whole processes
# (user + system time of every process of the pipeline). Never fails a build: figures only.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
count=${2:-6}
repeat=${3:-3}
corpus=${TW_CORPUS:-/work/corpus}
tool=$build/bench/imaging/tw_imaging_pipeline
if [ ! -x "$tool" ]; then
    echo "compare.sh: $tool not built" >&2
    exit 0
fi
exec python3 - "$tool" "$corpus" "$count" "$repeat" <<'PY'
import glob, os, resource, shutil, statistics, subprocess, sys, tempfile

tool, corpus, count, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
folder = os.path.join(corpus, "photos") if os.path.isdir(os.path.join(corpus, "photos")) else corpus
photos = sorted(glob.glob(os.path.join(folder, "*.jpg")))[:count]
if not photos:
    print("compare.sh: no photos in", folder)
    sys.exit(0)
tmp = tempfile.mkdtemp(prefix="tw_compare_")
one = dict(os.environ, MAGICK_THREAD_LIMIT="1", OMP_NUM_THREADS="1", VIPS_CONCURRENCY="1")
have = {name: shutil.which(name) is not None for name in ("djpeg", "cjpeg", "vips")}
convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")

def cpu(cmd):
    """Median user+system seconds of a shell command over `repeat` runs."""
    times = []
    for _ in range(repeat):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(cmd, shell=True, env=one, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        times.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return statistics.median(times)

def ours(*args):
    out = subprocess.run([tool, *args], env=one, check=True, capture_output=True, text=True).stdout
    return float(out.split()[0])

rows = []
for p in photos:
    q = "'" + p.replace("'", "'\\''") + "'"
    r = {"photo": os.path.basename(p)}
    out = os.path.join(tmp, "o.jpg")
    r["ours55"] = ours("build", p, out, "55", str(repeat))
    r["ours100"] = ours("build", p, out, "100", str(repeat))
    r["oursThumb"] = ours("thumb", p, str(repeat * 3))
    r["oursResample"] = ours("resample", p, "55", str(repeat))
    if have["djpeg"] and have["cjpeg"]:
        r["floor55"] = cpu(f"djpeg -scale 5/8 {q} | cjpeg -quality 90 -optimize > {tmp}/f.jpg")
        r["floor100"] = cpu(f"djpeg {q} | cjpeg -quality 90 -optimize > {tmp}/f.jpg")
        r["djpeg8"] = cpu(f"djpeg -scale 1/8 {q} > /dev/null")
    if convert:
        r["magick"] = cpu(f"{convert} {q} -filter Catrom -resize 55% -quality 90 "
                          f"-define jpeg:optimize-coding=true {tmp}/m.jpg")
    if have["vips"]:
        r["vips"] = cpu(f"vips resize {q} '{tmp}/v.jpg[Q=90,optimize_coding]' 0.55 --kernel cubic")
        subprocess.run(f"vips copy {q} {tmp}/in.v", shell=True, env=one, check=True)
        copy = cpu(f"vips copy {tmp}/in.v {tmp}/copy.v")
        r["vipsResample"] = max(cpu(f"vips resize {tmp}/in.v {tmp}/out.v 0.55 --kernel cubic") - copy, 1e-6)
    rows.append(r)
    print(f"{r['photo']:44s} " + " ".join(f"{k}={v*1000:.1f}ms" for k, v in r.items() if k != "photo"), flush=True)

def ratio(a, b):
    vals = [row[a] / row[b] for row in rows if a in row and b in row and row[b] > 0]
    return statistics.median(vals) if vals else None

print()
print("target                                                    median ratio   limit   met")
checks = [
    ("build step 55% / (djpeg -scale 5/8 | cjpeg -optimize)", "ours55", "floor55", 1.3, "<="),
    ("build step 100% / (djpeg | cjpeg -optimize)", "ours100", "floor100", 1.2, "<="),
    ("ImageMagick Catrom 55% / build step 55%", "magick", "ours55", 2.0, ">="),
    ("build step 55% / vips resize cubic + jpegsave", "ours55", "vips", 1.0, "<="),
    ("our resample / vips resize (codec excluded)", "oursResample", "vipsResample", 1.0, "<="),
    ("thumbnail 155x134 / djpeg -scale 1/8", "oursThumb", "djpeg8", 1.3, "<="),
]
for label, a, b, limit, sense in checks:
    r = ratio(a, b)
    if r is None:
        print(f"{label:58s} {'n/a':>8s}")
        continue
    met = r <= limit if sense == "<=" else r >= limit
    print(f"{label:58s} {r:8.2f}   {sense}{limit:<4}   {'yes' if met else 'NO'}")
shutil.rmtree(tmp, ignore_errors=True)
PY
