// A scripted Nostr relay on loopback for the C++ tests: each connection behaves by the first label
// of the Host name the client asked for, so one process serves every case. A label may end in "-"
// and a name of the test's own ("silent-post"), which only tells its lines apart.
//
//   node scripted-relay.mjs ADDRESS PORT CHAIN KEY CONFIG      (CONFIG as for library-relay.mjs)
//
// Answers to a REQ:
//   note      the configured note that matches the filter (kind, "#d", author), then EOSE
//   floodN    N events of strangers that match the filter's kind and "d" tag, then as "note"
//   silent    nothing, ever
//   mute      nothing, ever, and a close frame goes unanswered
//   eose      EOSE at once               closed    CLOSED at once
//   noticeN   N notices, then as "note"
// Answers to an EVENT:
//   accept    OK true                    refuse    OK false
//   okshort   ["OK", id] without a flag  noticeN   N notices, then OK true
//   silent    nothing
import { readArguments, say, serve, signNotes, strangerEvent } from './relay-host.mjs';

const args = readArguments();
const notes = signNotes(args.keys, args.config.notes);

const matching = (filter) =>
  notes.filter(
    (n) =>
      (!filter.kinds || filter.kinds.includes(n.kind)) &&
      (!filter.authors || filter.authors.includes(n.pubkey)) &&
      (!filter['#d'] || n.tags.some((t) => t[0] === 'd' && filter['#d'].includes(t[1]))),
  );

serve(args, (ws, label) => {
  const [, behaviour, count] = label.match(/^([a-z]+)(\d*)(?:-[a-z0-9]+)?$/) ?? [null, label, ''];
  const n = Number(count || 0);
  const send = (message) => ws.send(JSON.stringify(message));
  // The library answers a close frame through close(): a relay that never answers has none.
  if (behaviour === 'mute') ws.close = () => {};
  ws.on('message', (data) => {
    let message;
    try {
      message = JSON.parse(data.toString('utf8'));
    } catch {
      return;
    }
    if (!Array.isArray(message) || behaviour === 'silent' || behaviour === 'mute') return;
    if (message[0] === 'REQ') {
      const [, sub, filter = {}] = message;
      if (behaviour === 'eose') return send(['EOSE', sub]);
      if (behaviour === 'closed') return send(['CLOSED', sub, 'error: shutting down']);
      if (behaviour === 'flood') {
        for (let i = 0; i < n; i++) {
          const d = filter['#d']?.[0] ?? 'x';
          send(['EVENT', sub, strangerEvent({ kind: filter.kinds?.[0] ?? 1, tags: [['d', d]], content: `noise ${i}` })]);
        }
      }
      if (behaviour === 'notice') for (let i = 0; i < n; i++) send(['NOTICE', `notice ${i}`]);
      for (const note of matching(filter)) send(['EVENT', sub, note]);
      return send(['EOSE', sub]);
    }
    if (message[0] === 'EVENT') {
      const id = message[1]?.id ?? '';
      if (behaviour === 'refuse') return send(['OK', id, false, 'blocked: not here']);
      if (behaviour === 'okshort') return send(['OK', id]);
      if (behaviour === 'notice') for (let i = 0; i < n; i++) send(['NOTICE', `notice ${i}`]);
      return send(['OK', id, true, '']);
    }
  });
});
