#!/usr/bin/env python3
"""How the engine's processes behave on a machine they share.

Three figures, measured on the binary given (default build-test/zorv):

- idle: the processor time an engine with the default "Threads" (one
  process per processor) uses over a stretch of doing nothing, as a share
  of one processor;
- side by side: the node rate of two engines with "Threads" 4 searching at
  the same time, each against one engine alone, as a ratio (the machine
  needs room for both: 8 processors or more);
- narrowed: the same, with every engine started under one set of 8 of the
  processors this script may run on, the way a tournament manager wraps a
  whole match in "taskset -c <8 processors>": two engines with "Threads" 4
  started together, each against one engine alone under the same set, as
  ratios (the goal: 0.9 or more). It also prints the processors each
  engine process ended up allowed on, which shows processes piled onto the
  same ones. Skipped with fewer than 8 processors to choose from.

Run it on an otherwise quiet machine; it is a benchmark, not a test.
"""

import argparse
import os
import subprocess
import threading
import time

FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"


def start(engine, cpus=None):
    """The engine, confined to cpus from its first instruction when given (as under taskset)."""
    confine = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
    return subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
                            preexec_fn=confine)


def send(process, line):
    process.stdin.write(line + "\n")
    process.stdin.flush()


def wait_for(process, prefix):
    for line in process.stdout:
        if line.startswith(prefix):
            return line.strip()
    raise RuntimeError("the engine ended before '%s'" % prefix)


def family(pid):
    """The pid and its children's pids, started from any of its threads."""
    pids = [pid]
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        tasks = []
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                pids += [int(p) for p in f.read().split() if int(p) not in pids]
        except OSError:
            pass
    return pids


def cpu_seconds(pids):
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / ticks


def idle_cost(engine, seconds):
    process = start(engine)
    send(process, "isready")
    wait_for(process, "readyok")
    # A search first, so that the children have worked and gone idle again.
    send(process, "go movetime 500")
    wait_for(process, "bestmove")
    time.sleep(0.5)
    pids = family(process.pid)
    before = cpu_seconds(pids)
    time.sleep(seconds)
    used = cpu_seconds(pids) - before
    send(process, "quit")
    process.wait()
    print("idle: %d processes, %.3f s of processor time in %.0f s: %.2f%% of one processor"
          % (len(pids), used, seconds, 100 * used / seconds))


def set_threads(process, threads):
    """Asks for the processes; ready() waits until they are there."""
    send(process, "setoption name Threads value %d" % threads)
    send(process, "isready")


def ready(process):
    wait_for(process, "readyok")


def search_rate(process, movetime, results, index):
    """Searches movetime ms, quits, and puts the node rate into results[index]."""
    send(process, "position fen " + FEN)
    send(process, "go movetime %d" % movetime)
    nodes = 0
    for line in process.stdout:
        fields = line.split()
        # The answer's line: "info depth <d> nodes <n> score ..." (older
        # builds: "info nodes <n> score ...").
        if fields[:2] == ["info", "depth"] and len(fields) > 4 and fields[3] == "nodes":
            nodes = int(fields[4])
        elif fields[:2] == ["info", "nodes"] and len(fields) > 2:
            nodes = int(fields[2])
        if line.startswith("bestmove"):
            break
    send(process, "quit")
    process.wait()
    results[index] = nodes * 1000 / movetime


def node_rate(engine, threads, movetime, results, index):
    process = start(engine)
    set_threads(process, threads)
    ready(process)
    search_rate(process, movetime, results, index)


def side_by_side(engine, threads, movetime):
    alone = [0]
    node_rate(engine, threads, movetime, alone, 0)
    together = [0, 0]
    runs = [threading.Thread(target=node_rate, args=(engine, threads, movetime, together, i)) for i in range(2)]
    for run in runs:
        run.start()
    for run in runs:
        run.join()
    print("side by side, Threads %d: alone %.2f M nodes/s; together %.2f and %.2f M nodes/s; ratio %.2f and %.2f"
          % (threads, alone[0] / 1e6, together[0] / 1e6, together[1] / 1e6,
             together[0] / alone[0], together[1] / alone[0]))


def cpu_list(cpus):
    """Processor numbers as taskset writes them: "0-3,8"."""
    runs = []
    for cpu in sorted(cpus):
        if runs and cpu == runs[-1][1] + 1:
            runs[-1][1] = cpu
        else:
            runs.append([cpu, cpu])
    return ",".join("%d" % a if a == b else "%d-%d" % (a, b) for a, b in runs)


def read_cpu_list(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def pinned(pid):
    """Where pid and its children may run, by pid, with any thread that differs from its process."""
    places = {}
    for member in family(pid):
        try:
            mask = os.sched_getaffinity(member)
        except OSError:
            continue
        text = cpu_list(mask)
        try:
            tasks = sorted(int(t) for t in os.listdir("/proc/%d/task" % member))
        except OSError:
            tasks = []
        for task in tasks:
            try:
                other = os.sched_getaffinity(task)
            except OSError:
                continue
            if other != mask:
                text += " (thread %d: %s)" % (task, cpu_list(other))
        places[member] = (mask, text)
    return places


def describe_pins(label, places):
    print("  %s: %s" % (label, "; ".join("pid %d on %s" % (pid, text) for pid, (_, text) in places.items())))


def narrowed(engine, threads, movetime, cpus):
    allowed = sorted(os.sched_getaffinity(0))
    if cpus is None:
        if len(allowed) < 8:
            print("narrowed: skipped, this script may run on %d processors (%s), fewer than 8"
                  % (len(allowed), cpu_list(allowed)))
            return
        # The first eight, as "taskset -c 0-7" would take them.
        cpus = set(allowed[:8])
    elif not cpus <= set(allowed):
        print("narrowed: skipped, processors %s are not all among those allowed here (%s)"
              % (cpu_list(cpus), cpu_list(allowed)))
        return
    if len(cpus) >= os.sysconf("SC_NPROCESSORS_ONLN"):
        print("narrowed: note, %s is every online processor: the engines cannot tell the set was narrowed"
              % cpu_list(cpus))

    def run(count):
        # All started, and their children, before any searches: a match
        # brings both engines up before the first move.
        processes = [start(engine, cpus) for _ in range(count)]
        for process in processes:
            set_threads(process, threads)
        for process in processes:
            ready(process)
        rates = [0] * count
        runs = [threading.Thread(target=search_rate, args=(process, movetime, rates, i))
                for i, process in enumerate(processes)]
        for r in runs:
            r.start()
        # Halfway through the search, long after every process has placed itself.
        time.sleep(movetime / 2000)
        places = [pinned(process.pid) for process in processes]
        for r in runs:
            r.join()
        return rates, places

    alone, alone_places = run(1)
    together, together_places = run(2)
    base = alone[0] or float("nan")
    print("narrowed to processors %s, Threads %d: alone %.2f M nodes/s; together %.2f and %.2f M nodes/s; "
          "ratio %.2f and %.2f (goal: 0.9 or more)"
          % (cpu_list(cpus), threads, alone[0] / 1e6, together[0] / 1e6, together[1] / 1e6,
             together[0] / base, together[1] / base))
    describe_pins("alone", alone_places[0])
    for i, places in enumerate(together_places):
        describe_pins("together, engine %d" % (i + 1), places)
    # Two processes bound to one processor share it while another of the
    # set may stand idle.
    bound = {}
    for places in together_places:
        for mask, _ in places.values():
            if len(mask) == 1:
                cpu = next(iter(mask))
                bound[cpu] = bound.get(cpu, 0) + 1
    crowded = ["%d (%d processes)" % (cpu, n) for cpu, n in sorted(bound.items()) if n > 1]
    print("  processors with more than one process bound to them alone: %s" % (", ".join(crowded) or "none"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default="build-test/zorv")
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--movetime", type=int, default=8000)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--cpus", type=read_cpu_list, default=None,
                        help="the narrowed set, written as for taskset -c (default: the first 8 allowed here)")
    parser.add_argument("--only", choices=["idle", "side-by-side", "narrowed"])
    args = parser.parse_args()
    if args.only in (None, "idle"):
        idle_cost(args.engine, args.idle_seconds)
    if args.only in (None, "side-by-side"):
        side_by_side(args.engine, args.threads, args.movetime)
    if args.only in (None, "narrowed"):
        narrowed(args.engine, args.threads, args.movetime, args.cpus)


if __name__ == "__main__":
    main()
