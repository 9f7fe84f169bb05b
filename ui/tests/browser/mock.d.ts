// The control object of mockBackend.js, as the tests use it inside pages.
interface KeltoMockControl {
  label: string;
  state: Record<string, unknown>;
  calls: Array<{ command: string; args: Record<string, unknown>; at: number }>;
  events: Array<{ name: string; payload: unknown; at: number }>;
  closed: boolean;
  commandNames: string[];
  fail(command: string, text: string): void;
  succeed(command: string): void;
  reply(command: string, value: unknown): void;
  scriptNextJob(plan: { progress?: Array<[number, number, boolean]>; outcome?: unknown; error?: string; stepMs?: number; held?: boolean }): void;
  releaseJob(): void;
  hold(command: string): void;
  release(command: string): void;
  emit(name: string, payload?: unknown, target?: string): void;
  radialGesture(mode?: "formats" | "tools"): void;
  callsOf(command: string): Array<{ command: string; args: Record<string, unknown>; at: number }>;
}

interface Window {
  __KELTO_MOCK__: KeltoMockControl;
}
