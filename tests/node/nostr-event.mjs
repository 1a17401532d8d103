// Checks Nostr events with nostr-tools for the C++ tests, as an independent implementation.
// Arguments: event JSON texts; one output line per event: "<signature valid 1|0> <id matches the
// serialisation 1|0> <proof-of-work bits of the id>".
import { verifyEvent, getEventHash } from 'nostr-tools/pure';
import { getPow } from 'nostr-tools/nip13';

const lines = process.argv.slice(2).map((text) => {
  const event = JSON.parse(text);
  const idOk = getEventHash(event) === event.id;
  return `${verifyEvent({ ...event }) ? 1 : 0} ${idOk ? 1 : 0} ${getPow(event.id)}`;
});
process.stdout.write(lines.join('\n') + '\n');
