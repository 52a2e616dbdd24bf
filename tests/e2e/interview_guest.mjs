// The interview guest page in headless Chromium with fake camera and microphone, against the real
// back end of the headless host: the host opens a room with start_interview_room, the guest page
// (on 127.0.0.1, a secure context) joins and posts its offer, which poll_interview_signals("host")
// returns; a second page plays the host's side, and its answer, sent with send_interview_signal,
// reaches the guest page and gives it the host's picture. Also: the code from the join URL, an
// empty code, a refused code, and a browser that offers no media devices.
// Usage: node interview_guest.mjs PATH/TO/solvenar-app-host UI_DIR
import { checkList, commandLine, hostCall, launchBrowser, localWorkFolder, startHost, tearDown } from './host_session.mjs';

const [hostBinary, uiDir] = commandLine('interview_guest.mjs', ['PATH/TO/solvenar-app-host', 'UI_DIR']);

const work = await localWorkFolder('solvenar-interview-e2e-');
const host = startHost(hostBinary, work);
const address = await host.address;

async function invoke(cmd, args = {}) {
  const reply = await hostCall(address, cmd, args);
  if (!reply.ok) throw new Error(`${cmd}: ${reply.error}`);
  return reply.value;
}

// Polls the host's mailbox until `wanted` holds among the messages collected so far.
async function pollHostUntil(collected, wanted, limitMs = 20000) {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    collected.push(...(await invoke('poll_interview_signals', { peer: 'host' })));
    if (wanted(collected)) return true;
    await new Promise((r) => setTimeout(r, 200));
  }
  return false;
}

const { check, fail, finish } = checkList();
const chromium = await launchBrowser(uiDir, ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream']);
const browser = chromium.browser;
try {
  const room = await invoke('start_interview_room');
  const port = new URL(room.joinUrl).port;
  // Only loopback: the advertised address may be any interface of this machine.
  const joinUrl = `http://127.0.0.1:${port}/join?code=${room.code}`;

  const guest = await browser.newPage();
  const violations = [];
  guest.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) violations.push(m.text()); });
  const served = await guest.goto(joinUrl);
  check('the guest page is served with its strict policy', served.status() === 200 &&
        (served.headers()['content-security-policy'] ?? '').startsWith("default-src 'none'"));
  check('the join URL fills the room code', (await guest.inputValue('#code')) === room.code);
  check('the page starts waiting', (await guest.textContent('#status')) === 'Waiting to join.');

  await guest.fill('#code', '');
  await guest.click('#join');
  check('an empty code asks for the code first', (await guest.textContent('#status')) === 'Enter the room code first.');

  // A mistyped code is refused: the page stops there and asks again instead of polling on with it.
  let polls = 0;
  guest.on('request', (r) => { if (new URL(r.url()).pathname === '/poll') polls += 1; });
  const wrong = room.code === '999999' ? '999998' : '999999';
  await guest.fill('#code', wrong);
  await guest.click('#join');
  const asked = await guest.waitForFunction(
    () => document.getElementById('status').textContent === 'The room did not accept this code. Enter the room code again.',
    null, { timeout: 20000 }).then(() => true, () => false);
  const pollsThen = polls;
  await new Promise((r) => setTimeout(r, 2000));
  check('a refused code asks for the code again and stops polling', asked && !(await guest.isDisabled('#join')) &&
        polls === pollsThen, `${await guest.textContent('#status')} (${polls - pollsThen} polls after)`);

  await guest.fill('#code', `  ${room.code} `);
  await guest.click('#join');
  const joined = await guest.waitForFunction(
    () => document.getElementById('status').textContent === 'Connected. Waiting for the host.', null,
    { timeout: 20000 }).then(() => true, () => false);
  check('joining opens the camera and connects to the room', joined, await guest.textContent('#status'));

  const messages = [];
  const gotOffer = await pollHostUntil(messages, (all) => all.some((m) => m?.type === 'offer'));
  const offer = messages.find((m) => m?.type === 'offer');
  check('poll_interview_signals("host") returns the guest\'s offer', gotOffer && offer.description?.type === 'offer' &&
        offer.description.sdp.startsWith('v=0'), JSON.stringify(messages).slice(0, 300));

  // The host's side, as the host page does it: answer the offer, trade candidates.
  const hostSide = await browser.newPage();
  await hostSide.goto(`http://127.0.0.1:${port}/health`);
  const answer = await hostSide.evaluate(async (description) => {
    const stream = await navigator.mediaDevices.getUserMedia({ video: true, audio: true });
    const pc = new RTCPeerConnection();
    window.pc = pc;
    window.hostCandidates = [];
    pc.onicecandidate = (e) => { if (e.candidate) window.hostCandidates.push(e.candidate.toJSON()); };
    stream.getTracks().forEach((t) => pc.addTrack(t, stream));
    await pc.setRemoteDescription(description);
    await pc.setLocalDescription(await pc.createAnswer());
    return pc.localDescription.toJSON();
  }, offer.description);
  await invoke('send_interview_signal', { target: 'guest', payload: { type: 'answer', description: answer } });

  const pictured = await guest.waitForFunction(() => document.getElementById('host').srcObject !== null, null,
                                               { timeout: 20000 }).then(() => true, () => false);
  check('the answer sent with send_interview_signal reaches the guest page', pictured);

  // Candidates both ways; a connection on this machine is reported, not required.
  await pollHostUntil(messages, () => false, 1500);
  for (const m of messages.filter((x) => x?.type === 'candidate')) {
    await hostSide.evaluate((c) => window.pc.addIceCandidate(c).catch(() => {}), m.candidate);
  }
  for (const c of await hostSide.evaluate(() => window.hostCandidates)) {
    await invoke('send_interview_signal', { target: 'guest', payload: { type: 'candidate', candidate: c } });
  }
  const state = await hostSide.waitForFunction(() => window.pc.connectionState === 'connected' && 'connected', null,
                                               { timeout: 15000 }).then((h) => h.jsonValue(), () => null);
  console.log(`info the peers' connection: ${state ?? 'not connected on this machine'}`);
  check('the page runs without a policy violation', violations.length === 0, violations.join(' | '));

  // A browser that offers no media devices (as on an insecure origin) says why it cannot join.
  const insecure = await browser.newPage();
  await insecure.addInitScript(() => Object.defineProperty(Navigator.prototype, 'mediaDevices', { get: () => undefined }));
  await insecure.goto(joinUrl);
  await insecure.click('#join');
  const said = await insecure.textContent('#status');
  check('without media devices the page asks for a secure connection', /secure connection/.test(said) &&
        !(await insecure.isDisabled('#join')), said);

  await invoke('stop_interview_room');
  const refused = await fetch(`http://127.0.0.1:${port}/health`).then(() => false, () => true);
  check('after stop_interview_room the room refuses connections', refused);
} catch (err) {
  fail(err);
} finally {
  await tearDown({ browsers: [chromium], hosts: [host], work });
}
finish();
