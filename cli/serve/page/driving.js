// roxu serve's pages, one driver at a time: every request names this page, the page says once
// what it is, and the driving bar shows who drives, asks to drive and answers another's asking.
'use strict';
window.roxuDriving = (() => {
  const KEY = new URLSearchParams(location.hash.slice(1)).get('key') || '';
  const PAGE_ID = 'roxu-page-id'; // this tab's, so that a reload keeps driving
  const PAGE_NAME = 'roxu-page-name'; // this browser's, given once by its user
  const NAME_MAX_BYTES = 40;
  // The controls that drive; the walking stop is everyone's.
  const DRIVES = '[data-command]:not([data-command="stop"]), [data-look], #action-list .play, #run';

  const $ = (id) => document.getElementById(id);

  function newId() {
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  let id = null;
  try { id = sessionStorage.getItem(PAGE_ID); } catch (error) { /* private mode */ }
  if (!/^[0-9a-f]{32}$/.test(id || '')) {
    id = newId();
    try { sessionStorage.setItem(PAGE_ID, id); } catch (error) { /* a name for this load only */ }
  }

  // Every request of this page says which page it is, so that the server knows who drives.
  const plainFetch = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const options = Object.assign({}, init);
    const headers = new Headers(options.headers || {});
    headers.set('X-Roxu-Page', id);
    options.headers = headers;
    return plainFetch(input, options);
  };

  function kind() {
    if (!matchMedia('(pointer: coarse)').matches) return 'laptop';
    return Math.min(screen.width, screen.height) < 600 ? 'phone' : 'tablet';
  }

  function storedName() {
    try { return localStorage.getItem(PAGE_NAME) || ''; } catch (error) { return ''; }
  }

  let me = 0; // this page's number, once the server has said
  let state; // who drives, as last told: undefined until the first status says
  let watching = false;
  let asked = false; // this page asks to drive
  let stopsSeen = null;
  let bar = null;

  function build() {
    bar = $('driving');
    if (!bar) return;
    bar.innerHTML =
      '<p class="who" id="driving-who" aria-live="polite"></p>' +
      '<button type="button" id="ask-drive">Ask to drive</button>' +
      '<div class="request" id="drive-request" role="group" aria-labelledby="drive-request-text" hidden>' +
      '<span id="drive-request-text"></span> ' +
      '<button type="button" id="let-drive">Yes</button> ' +
      '<button type="button" id="keep-drive">No</button></div>' +
      '<p class="told" id="driving-told" role="status" aria-live="polite"></p>' +
      '<details class="page-name"><summary id="page-summary">Name this page</summary>' +
      '<form id="page-name-form">' +
      '<label for="page-name">Your name</label> ' +
      '<input type="text" id="page-name" autocomplete="nickname" spellcheck="false"> ' +
      '<button type="submit">Save name</button></form></details>';
    $('page-name').value = storedName();
    $('ask-drive').addEventListener('click', ask);
    $('let-drive').addEventListener('click', () => answer('yes'));
    $('keep-drive').addEventListener('click', () => answer('no'));
    $('page-name-form').addEventListener('submit', (event) => {
      event.preventDefault();
      rename($('page-name').value.trim());
    });
    // The action list is drawn anew as it is searched: its buttons follow the seat too.
    new MutationObserver(applyWatching).observe(document.body, { childList: true, subtree: true });
  }

  function tell(text) { if (bar) $('driving-told').textContent = text; }

  async function post(path, body) {
    try {
      const response = await fetch(path, {
        method: 'POST', cache: 'no-store', body: JSON.stringify(body || {}),
        headers: { 'Content-Type': 'application/json', 'X-Roxu-Key': KEY },
      });
      let answer = {};
      try { answer = await response.json(); } catch (error) { /* no body */ }
      return { status: response.status, answer };
    } catch (error) {
      return { status: 0, answer: {} };
    }
  }

  async function introduce(name) {
    if (!bar) return false;
    const body = { kind: kind() };
    if (name) body.name = name;
    const { status, answer } = await post('/api/page', body);
    if (status !== 200) return false;
    me = answer.page;
    document.documentElement.dataset.page = String(me);
    document.documentElement.dataset.pageName = answer.name;
    $('page-summary').textContent = 'This page: ' + answer.name;
    show(state);
    return true;
  }

  async function rename(name) {
    if (new TextEncoder().encode(name).length > NAME_MAX_BYTES) {
      tell('A name of at most ' + NAME_MAX_BYTES + ' letters, please.');
      return;
    }
    if (!await introduce(name)) {
      tell('That name cannot be used.');
      return;
    }
    try {
      if (name) localStorage.setItem(PAGE_NAME, name); else localStorage.removeItem(PAGE_NAME);
    } catch (error) { /* kept for this load only */ }
    tell(name ? 'This page is called ' + name + '.' : 'This page goes by its kind and number.');
  }

  async function ask() {
    const { status, answer } = await post('/api/drive/ask');
    if (status === 202) {
      asked = true;
      tell('Asked ' + (state && state.driver ? state.driver.name : 'the driver') + ' to let this page drive…');
    } else if (status !== 200) {
      tell(answer.error ? answer.error + '.' : 'Not asked (' + status + ').');
    }
  }

  async function answer(letDrive) {
    const { status, answer: reply } = await post('/api/drive/answer', { let: letDrive });
    if (status !== 200 && reply.error) tell(reply.error + '.');
  }

  function applyWatching() {
    for (const control of document.querySelectorAll(DRIVES)) {
      if (control.disabled !== watching) control.disabled = watching;
    }
  }

  // Who drives, from the status stream: {driver, asking, stop} or null when every page drives.
  function show(driving) {
    if (driving === undefined || !bar) return;
    state = driving;
    bar.classList.remove('untold');
    bar.hidden = !driving;
    if (!driving) {
      watching = false;
      applyWatching();
      return;
    }
    const { driver, asking, stop } = driving;
    const mine = !!driver && driver.page === me;
    watching = !!driver && !mine;
    $('driving-who').textContent = !driver ? 'Nobody is driving yet.' :
      mine ? 'You are driving.' : driver.name + ' is driving';
    const ask = $('ask-drive');
    ask.hidden = !watching;
    ask.disabled = !!asking;
    $('drive-request').hidden = !(mine && asking);
    $('drive-request-text').textContent = mine && asking ? 'Let ' + asking.name + ' drive?' : '';
    const asks = !!asking && asking.page === me;
    if (asked && !asks) tell(mine ? 'You are driving.' : watching ? driver.name + ' keeps driving.' : '');
    asked = asks;
    // A stop from any page is told to every page; the ones before this page came are old news.
    const stops = stop ? stop.count : 0;
    if (stopsSeen !== null && stops > stopsSeen) {
      tell(stop.page === me ? 'You stopped the walk.' : (stop.name || 'A page') + ' stopped the walk.');
    }
    stopsSeen = stops;
    applyWatching();
    document.documentElement.dataset.driving = !driver ? 'free' : mine ? 'me' : 'other';
  }

  build();
  // A name kept from before that the server no longer takes gives way to the kind's.
  introduce(storedName()).then((known) => { if (!known && storedName()) introduce(''); });
  return { show, watching: () => watching };
})();
