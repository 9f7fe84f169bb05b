type Handler = (event: { payload: unknown }) => void;

/** Events without the shell, for store tests: the handlers listening, by name, and a way to send. */
export function manualEvents() {
  const handlers = new Map<string, Handler>();
  return {
    handlers,
    listen: async <T>(name: string, handler: (event: { payload: T }) => void) => {
      handlers.set(name, handler as Handler);
      return () => void handlers.delete(name);
    },
    emit: (name: string, payload?: unknown) => handlers.get(name)?.({ payload }),
  };
}
