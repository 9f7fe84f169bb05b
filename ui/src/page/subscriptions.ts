/**
 * Collects the release functions of subscriptions that are set up asynchronously; one that
 * arrives after `releaseAll` is released at once.
 */
export function subscriptionSet() {
  let closed = false;
  const releases: Array<() => void> = [];
  return {
    keep(pending: Promise<() => void>) {
      pending.then(
        (release) => (closed ? release() : void releases.push(release)),
        (failure) => console.error(`kelto: a subscription failed: ${failure}`),
      );
    },
    add(release: () => void) {
      if (closed) release();
      else releases.push(release);
    },
    releaseAll() {
      closed = true;
      releases.splice(0).forEach((release) => release());
    },
  };
}
