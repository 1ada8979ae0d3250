/**
 * Lets the page's other work (input, painting) run before going on: long work
 * on a large vault is cut into steps that each await this. A message, not a
 * timer: timers may be slowed or paused.
 */
export const nextTask = (): Promise<void> =>
  new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
