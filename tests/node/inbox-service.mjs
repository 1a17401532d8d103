// The inbox service's side of one exchange, run from the command line by the C++ tests (see
// inbox-core.mjs for the independent implementation it uses).
//
//   node inbox-service.mjs KEYFILE INBOXKEYHEX EVENTJSON STATUS BODY MODE...
//
// Output: "request <base64 of the inner request JSON> <day tag valid 1|0> <reply tag>", then one
// line "<mode> <answer content>" per MODE (the modes of inbox-core.mjs's `answer`).
import { readFileSync } from 'node:fs';
import { answer, openRequest } from './inbox-core.mjs';

const [keyFile, inboxKeyHex, eventText, statusText, bodyText, ...modes] = process.argv.slice(2);
const keys = JSON.parse(readFileSync(keyFile, 'utf8'));
const opened = openRequest(keys, JSON.parse(eventText), inboxKeyHex);
const lines = [`request ${opened.inner.toString('base64')} ${opened.dayTagValid ? 1 : 0} ${opened.replyTag}`];
for (const mode of modes) lines.push(`${mode} ${answer(keys, opened, statusText, bodyText, mode)}`);
process.stdout.write(lines.join('\n') + '\n');
