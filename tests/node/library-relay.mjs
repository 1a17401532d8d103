// A Nostr relay on loopback for the C++ tests, built on the published relay library
// @nostr-relay/core (which checks every event's id and signature), with the events kept in memory.
// It holds the service's notes from the configuration and stands in for the inbox service: every
// request event it accepts is opened with the service's keys and answered on this relay.
//
//   node library-relay.mjs ADDRESS PORT CHAIN KEY CONFIG
//
// CONFIG: {"keys": <inbox-keys.json>, "notes": [{"kind", "d", "content"}],
//          "inbox": {"status": "201", "body": "...", "modes": ["edbad", "z"]}}
// Besides the lines of relay-host.mjs: "request <label> <method> <path> <day tag valid 1|0>" for each
// request event it answered.
import { createHash } from 'node:crypto';
import { NostrRelay } from '@nostr-relay/core';
import { EventRepository, EventUtils, EventType } from '@nostr-relay/common';
import { answer, openRequest } from './inbox-core.mjs';
import { readArguments, say, serve, signNotes, strangerEvent } from './relay-host.mjs';

const matches = (event, filter) => {
  if (filter.ids && !filter.ids.includes(event.id)) return false;
  if (filter.authors && !filter.authors.includes(event.pubkey)) return false;
  if (filter.kinds && !filter.kinds.includes(event.kind)) return false;
  if (filter.since !== undefined && event.created_at < filter.since) return false;
  if (filter.until !== undefined && event.created_at > filter.until) return false;
  for (const [key, values] of Object.entries(filter)) {
    if (!key.startsWith('#') || !Array.isArray(values)) continue;
    const name = key.slice(1);
    if (!event.tags.some((t) => t[0] === name && values.includes(t[1]))) return false;
  }
  return true;
};

class MemoryRepository extends EventRepository {
  events = [];
  isSearchSupported() {
    return false;
  }
  upsert(event) {
    if (this.events.some((e) => e.id === event.id)) return { isDuplicate: true };
    const type = EventUtils.getType(event.kind);
    const dTag = (e) => e.tags.find((t) => t[0] === 'd')?.[1] ?? '';
    const replaces = (e) =>
      e.pubkey === event.pubkey &&
      e.kind === event.kind &&
      (type === EventType.REPLACEABLE || (type === EventType.PARAMETERIZED_REPLACEABLE && dTag(e) === dTag(event)));
    if (type === EventType.REPLACEABLE || type === EventType.PARAMETERIZED_REPLACEABLE) {
      if (this.events.some((e) => replaces(e) && e.created_at > event.created_at)) return { isDuplicate: true };
      this.events = this.events.filter((e) => !replaces(e));
    }
    this.events.push(event);
    return { isDuplicate: false };
  }
  find(filter) {
    const found = this.events.filter((e) => matches(e, filter)).sort((a, b) => b.created_at - a.created_at);
    return filter.limit === undefined ? found : found.slice(0, filter.limit);
  }
  async destroy() {}
}

const args = readArguments();
const { config, keys } = args;
const relay = new NostrRelay(new MemoryRepository(), { logLevel: 3 });
for (const note of signNotes(keys, config.notes)) await relay.handleEvent(note);
const seedHex = createHash('sha256').update(keys.seedLabel, 'latin1').digest('hex');

const answerRequest = async (event, label) => {
  const inbox = config.inbox;
  if (!inbox) return;
  const opened = openRequest(keys, event, inbox.inboxKey ?? seedHex);
  say(`request ${label} ${opened.request.m ?? '-'} ${opened.request.p ?? '-'} ${opened.dayTagValid ? 1 : 0}`);
  for (const mode of inbox.modes ?? ['b']) {
    const content = answer(keys, opened, String(inbox.status ?? 200), inbox.body ?? '', mode);
    await relay.handleEvent(strangerEvent({ kind: 9282, tags: [['x', opened.replyTag]], content }));
  }
};

serve(args, (ws, label) => {
  relay.handleConnection(ws, '127.0.0.1');
  ws.on('message', async (data) => {
    let message;
    try {
      message = JSON.parse(data.toString('utf8'));
    } catch {
      return;
    }
    if (!Array.isArray(message)) return;
    const result = await relay.handleMessage(ws, message);
    if (message[0] === 'EVENT' && message[1]?.kind === 9281 && result?.success) {
      try {
        await answerRequest(message[1], label);
      } catch (e) {
        say(`unanswered ${label} ${e.message}`);
      }
    }
  });
  ws.on('close', () => relay.handleDisconnect(ws));
});
