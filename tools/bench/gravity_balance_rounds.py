#!/usr/bin/python3
"""The doubly constrained balancing's figures, in turn: rounds of whole
processes of bench_gravity_balance --balance and its numpy peer
(gravity_balance_bench.py), each under /usr/bin/time -v and taskset.

Each round runs, one after another:
  ours, 1 worker, on the one cpu ONE;
  numpy, one thread (OPENBLAS_NUM_THREADS=1), on ONE;
  ours, 1 worker, on the cpus MANY;
  ours, WORKERS workers, on MANY;
  the matrix read alone (--read) as often as the calls read it, on 1 and on
  WORKERS workers on MANY (the floor of the passes),
and prints each process's best in-process time of REPEAT runs, its wall and
processor time and peak memory. At the end: the medians and ranges, and the
medians of the rounds' ratios (numpy / ours on one cpu, 1 worker / WORKERS
workers on MANY), with the load average before and after.

Run (after bench_gravity_balance --export DIR):
  /usr/bin/python3 tools/bench/gravity_balance_rounds.py BENCH FILE [ROUNDS] [REPEAT] [ONE] [MANY] [WORKERS]
  e.g. ... build-bench/bench/bench_gravity_balance /tmp/gb/gravity_2000.f64 7 5 7 4-7 4
"""
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, cpus, env=None):
    full = ['taskset', '-c', cpus, '/usr/bin/time', '-v'] + command
    done = subprocess.run(full, capture_output=True, text=True, env=env, check=True)
    best = float(re.search(r'best ([0-9.]+) ms', done.stdout).group(1))
    sums = re.search(r'sum A (\S+), sum B (\S+?),', done.stdout)
    sums = sums.groups() if sums else ('', '')
    user = float(re.search(r'User time \(seconds\): ([0-9.]+)', done.stderr).group(1))
    system = float(re.search(r'System time \(seconds\): ([0-9.]+)', done.stderr).group(1))
    wall = re.search(r'Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)', done.stderr).group(1)
    seconds = 0.0
    for part in wall.split(':'):
        seconds = seconds * 60.0 + float(part)
    peak = int(re.search(r'Maximum resident set size \(kbytes\): ([0-9]+)', done.stderr).group(1)) / 1024.0
    return {'best': best, 'wall': seconds, 'cpu': user + system, 'peak': peak, 'sums': sums}


def summary(name, runs):
    def spread(key, unit):
        values = [r[key] for r in runs]
        return '%s %.2f%s (%.2f-%.2f)' % (key, statistics.median(values), unit, min(values), max(values))
    print('%-24s %s; %s; %s; %s' % (name, spread('best', ' ms'), spread('wall', ' s'), spread('cpu', ' s'),
                                    spread('peak', ' MiB')))


def ratios(name, top, bottom):
    values = [t['best'] / b['best'] for t, b in zip(top, bottom)]
    walls = [t['wall'] / b['wall'] for t, b in zip(top, bottom)]
    print('%-24s in process %.2f (%.2f-%.2f); whole process wall %.2f' % (
        name, statistics.median(values), min(values), max(values), statistics.median(walls)))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bench, path = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    repeat = sys.argv[4] if len(sys.argv) > 4 else '5'
    one = sys.argv[5] if len(sys.argv) > 5 else '7'
    many = sys.argv[6] if len(sys.argv) > 6 else '4-7'
    workers = sys.argv[7] if len(sys.argv) > 7 else '4'
    peer_env = dict(os.environ, OPENBLAS_NUM_THREADS='1')
    peer = ['/usr/bin/python3', os.path.join(HERE, 'gravity_balance_bench.py'), path, '15', repeat]
    print('load before: %s' % open('/proc/loadavg').read().strip())
    runs = {'ours 1 on one': [], 'numpy on one': [], 'ours 1 on many': [], 'ours %s on many' % workers: [],
            'read 1 on many': [], 'read %s on many' % workers: []}
    # A warm-up round, not counted.
    run([bench, '--balance', path, '1', '15', '1'], one)
    for r in range(rounds):
        line = []
        for name, command, cpus, env in (
                ('ours 1 on one', [bench, '--balance', path, '1', '15', repeat], one, None),
                ('numpy on one', peer, one, peer_env),
                ('ours 1 on many', [bench, '--balance', path, '1', '15', repeat], many, None),
                ('ours %s on many' % workers, [bench, '--balance', path, workers, '15', repeat], many, None),
                ('read 1 on many', [bench, '--read', path, '1', '30', repeat], many, None),
                ('read %s on many' % workers, [bench, '--read', path, workers, '30', repeat], many, None)):
            result = run(command, cpus, env)
            runs[name].append(result)
            line.append('%s %.2f ms' % (name, result['best']))
        print('round %d: %s' % (r + 1, '; '.join(line)), flush=True)
    print('load after: %s' % open('/proc/loadavg').read().strip())
    for name, values in runs.items():
        summary(name, values)
    ratios('numpy / ours, one cpu', runs['numpy on one'], runs['ours 1 on one'])
    ratios('1 / %s workers' % workers, runs['ours 1 on many'], runs['ours %s on many' % workers])
    ratios('read 1 / %s workers' % workers, runs['read 1 on many'], runs['read %s on many' % workers])
    print('sums: ' + '; '.join('%s %s %s' % (name, *values[0]['sums'])
                               for name, values in runs.items() if not name.startswith('read')))


if __name__ == '__main__':
    main()
