#!/usr/bin/env python3
"""Reference for bench_correlate: the block-averaged cross-spectrum of a stereo PCM wave file
with numpy's FFT, timed (CPU time, as bench_correlate reports) from reading the file to the correlation peak.

Same blocking as tessaran-correlate (25 samples skipped, blocks of 16384 back to back), at the
file's own rate: no resampling, no band filter, no level meter or statistics. Prints one line
per file: its time in ms and the peak's delay.

--once FILE...: one analysis per file, untimed (what a user waits for is the process).
--whole-process COMMAND FILE...: the wall time of whole processes, as a user waits for them
from a shell: `COMMAND FILE` against this script with one analysis (`--once FILE`) and as it
runs by default (three analyses, the best timed), taken in turn (11 times each, medians), and
the ratios.
"""
import statistics
import subprocess
import sys
import time

import numpy as np

BLOCK = 16384
SKIP = 25


def read_wave(path):
    """Rate and (frames, 2) float samples of a 16- or 24-bit PCM stereo wave file."""
    raw = np.fromfile(path, dtype=np.uint8)
    at, rate, bits, data = 12, 0, 0, None
    while at + 8 <= raw.size:
        cid = raw[at:at + 4].tobytes()
        size = int(raw[at + 4:at + 8].view('<u4')[0])
        body = raw[at + 8:at + 8 + size]
        if cid == b'fmt ':
            rate = int(body[4:8].view('<u4')[0])
            bits = int(body[14:16].view('<u2')[0])
        elif cid == b'data':
            data = body
            break
        at += 8 + size + (size & 1)
    width = bits // 8
    frames = data.size // (2 * width)
    data = data[:frames * 2 * width]
    if width == 2:
        samples = data.view('<i2').astype(np.float32)
    else:  # 24 bits: three bytes into the top of an int32
        b = data.reshape(-1, 3).astype(np.int32)
        samples = ((b[:, 0] << 8 | b[:, 1] << 16 | b[:, 2] << 24) >> 8).astype(np.float32)
    return rate, samples.reshape(-1, 2)


def correlate(path):
    rate, s = read_wave(path)
    blocks = (s.shape[0] - SKIP) // BLOCK
    a = s[SKIP:SKIP + blocks * BLOCK, 0].reshape(blocks, BLOCK)
    b = s[SKIP:SKIP + blocks * BLOCK, 1].reshape(blocks, BLOCK)
    cross = (np.conj(np.fft.rfft(a, axis=1)) * np.fft.rfft(b, axis=1)).mean(axis=0)
    curve = np.fft.fftshift(np.fft.irfft(cross, BLOCK))
    peak = int(np.argmax(curve))
    return rate, blocks, (BLOCK // 2 - peak) * 1000.0 / rate


def whole_process(command, paths, runs=11):
    def wall(argv):
        t0 = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return time.perf_counter() - t0

    for path in paths:
        ours, once, default = [], [], []
        for _ in range(runs):
            ours.append(wall([command, path]))
            once.append(wall([sys.executable, __file__, '--once', path]))
            default.append(wall([sys.executable, __file__, path]))
        o, n1, n3 = (statistics.median(t) for t in (ours, once, default))
        print(f"whole process, {path} (medians of {runs}): {command.rsplit('/', 1)[-1]} {o * 1e3:.1f} ms; "
              f"numpy script with one analysis {n1 * 1e3:.1f} ms ({o / n1:.2f}), "
              f"as it runs by default {n3 * 1e3:.1f} ms ({o / n3:.2f})")


def main():
    if sys.argv[1:2] == ['--once']:
        for path in sys.argv[2:]:
            correlate(path)
        return
    if sys.argv[1:2] == ['--whole-process']:
        whole_process(sys.argv[2], sys.argv[3:])
        return
    for path in sys.argv[1:]:
        best = None
        for _ in range(3):
            t0 = time.process_time()
            rate, blocks, delay_ms = correlate(path)
            t = time.process_time() - t0
            best = t if best is None else min(best, t)
        print(f"numpy reference, {path}: {best * 1e3:.1f} ms "
              f"({rate} Hz, {blocks} blocks, peak at {delay_ms:+.3f} ms)")


if __name__ == '__main__':
    main()
