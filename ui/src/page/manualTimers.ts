import type { Timers } from "./observable";

interface Task {
  at: number;
  order: number;
  every: number | null;
  work: () => void;
}

/** Timers on a clock that moves only when told; for tests that step through delays. */
export function manualTimers() {
  let now = 0;
  let order = 0;
  const tasks = new Set<Task>();
  const add = (ms: number, work: () => void, every: number | null) => {
    const task: Task = { at: now + ms, order: order++, every, work };
    tasks.add(task);
    return () => void tasks.delete(task);
  };
  const timers: Timers = {
    after: (ms, work) => add(ms, work, null),
    every: (ms, work) => add(ms, work, ms),
  };
  return {
    timers,
    /** How many timers are waiting. */
    get pending() {
      return tasks.size;
    },
    /** Moves the clock on, running every task that falls due, earliest first. */
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...tasks].filter((task) => task.at <= end).sort((a, b) => a.at - b.at || a.order - b.order)[0];
        if (!due) break;
        now = due.at;
        if (due.every === null) tasks.delete(due);
        else due.at = now + due.every;
        due.work();
      }
      now = end;
    },
  };
}
