// The app's processes and their memory, for the benchmarks.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import type { RunningApp } from '../harness';

/** A field of the process's memory rollup (`Pss`, `Anonymous`…), in KB; 0 when it is gone or not ours to read. */
export function rollupKb(pid: number, field: string): number {
  try {
    return Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

export const pssKb = (pid: number): number => rollupKb(pid, 'Pss');

/** The process's name as the system keeps it (at most 15 bytes); null when it is gone. */
export function processName(pid: number): string | null {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return null;
  }
}

export function descendants(pid: number): number[] {
  let children: number[] = [];
  try {
    children = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).split('\n').filter(Boolean).map(Number);
  } catch {
    // no children
  }
  return children.flatMap((child) => [child, ...descendants(child)]);
}

/**
 * The quorvane process of a running app: the one started with its private
 * home. Other apps may run on the machine at the same time (other test runs),
 * so neither the newest process nor the automation flag tells.
 */
export function appPid(app: RunningApp): number {
  let candidates: number[] = [];
  try {
    candidates = execFileSync('pgrep', ['-f', '--', '--automation'], { encoding: 'utf8' }).split('\n').filter(Boolean).map(Number);
  } catch {
    // none running
  }
  for (const pid of candidates) {
    try {
      if (processName(pid) !== 'quorvane') continue;
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${app.home}`)) return pid;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  throw new Error(`no quorvane process with the home ${app.home}`);
}

/** The memory (PSS) of the app and its helper processes, by process name. */
export function appMemory(app: RunningApp): { totalMb: number; parts: string } {
  const root = appPid(app);
  const pids = [root, ...descendants(root)];
  const sizes = pids.map(pssKb);
  const names = pids.map((pid) => processName(pid) ?? '?');
  return {
    totalMb: sizes.reduce((a, b) => a + b, 0) / 1024,
    parts: names.map((n, i) => `${n} ${(sizes[i] / 1024).toFixed(0)} MB`).join(', '),
  };
}

// When the process started, in epoch milliseconds (10 ms resolution): its
// start in clock ticks after boot, and boot from the current uptime.
export function processStartEpochMs(pid: number): number {
  const bootEpochMs = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = Number(fields[19]);
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
  return bootEpochMs + (ticks / hz) * 1000;
}
