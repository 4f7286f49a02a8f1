#!/usr/bin/env bash
# The README's night of recordings spread over several hosts with GNU parallel, on two stand-in
# hosts: an ssh command of the test's own runs what parallel sends to "site-a" or "site-b" on
# this machine (the recordings lie at the same path on every host, as on a shared folder). The
# JSON lines of the hosts, merged by parallel in the files' order, must be those of one
# tessaran-correlate --batch over all the files, and both hosts must have had work.
set -euo pipefail
correlate="$1"
command -v parallel >/dev/null || { echo "GNU parallel is missing (Debian package parallel)"; exit 1; }
# parallel quotes the remote command for the login shell named in SHELL and, with SHELL unset (a
# CI runner, cron), silently runs nothing at all.
export SHELL="${SHELL:-/bin/sh}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Six stereo recordings of 2 blocks at 6000 Hz, B hearing A's noise 120 + 40·i samples later.
/usr/bin/python3 - "$work" <<'PY'
import random, struct, sys, wave
for i in range(6):
    lag, frames = 120 + 40 * i, 25 + 2 * 16384
    rng = random.Random(i)
    src = [int(rng.gauss(0, 3000)) for _ in range(frames + lag)]
    with wave.open(f"{sys.argv[1]}/night-{i}.wav", "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(6000)
        w.writeframes(b"".join(struct.pack("<hh", src[t + lag], src[t]) for t in range(frames)))
PY

# The stand-in for ssh: parallel calls it as `ssh HOST -- COMMAND`; a real ssh hands COMMAND to
# the login shell of HOST.
cat > "$work/ssh" <<SH
#!/bin/sh
host="\$1"; shift
[ "\$1" = "--" ] && shift
echo "\$host" >> "$work/hosts.log"
exec /bin/sh -c "\$*"
SH
chmod +x "$work/ssh"

ls "$work"/night-*.wav |
  parallel --will-cite --ssh "$work/ssh" --sshlogin 1/site-a,1/site-b --keep-order \
    "$correlate" --batch --jobs 1 --json --pipe 300:1250 {} > "$work/merged.jsonl"
"$correlate" --batch --json --pipe 300:1250 "$work"/night-*.wav > "$work/one.jsonl"

if ! cmp -s "$work/merged.jsonl" "$work/one.jsonl"; then
  echo "the hosts' lines differ from one batch over all files:"; diff "$work/merged.jsonl" "$work/one.jsonl" | head -20
  exit 1
fi
[ "$(wc -l < "$work/merged.jsonl")" -eq 6 ] || { echo "expected 6 lines"; cat "$work/merged.jsonl"; exit 1; }
for host in site-a site-b; do
  grep -qx "$host" "$work/hosts.log" || { echo "$host analysed nothing"; cat "$work/hosts.log"; exit 1; }
done
echo "6 recordings over site-a and site-b: the same lines as one batch"
