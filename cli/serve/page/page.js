// roxu serve's page: sends the controls' names with the key from the address's fragment,
// holds walks while pressed, browses the actions and shows the status stream.
'use strict';
(() => {
  const KEY = new URLSearchParams(location.hash.slice(1)).get('key') || '';
  const HOLD_BEAT_MS = 250;
  const BEAT_MS = 500;
  const SPARK_WINDOW_MS = 60000;
  const LOW_BATTERY = 20;
  const RETRY_MS = 2000;
  const SAID_MS = 2500;    // a confirmation fades after this long
  const NOTICE_MS = 8000;  // and what went wrong after this long
  const FAVOURITES = 'roxu-favourites';
  const WALKS = new Set(['fwd', 'bwd', 'fl', 'fr', 'bl', 'br', 'left', 'right']);
  const KEYS = {
    ArrowUp: { command: 'fwd' }, ArrowDown: { command: 'bwd' },
    ArrowLeft: { command: 'left' }, ArrowRight: { command: 'right' },
    q: { command: 'fl' }, e: { command: 'fr' }, z: { command: 'bl' }, c: { command: 'br' },
    ' ': { command: 'stop' },
    u: { look: 'up-left' }, i: { look: 'up' }, o: { look: 'up-right' },
    j: { look: 'left' }, k: { look: 'centre' }, l: { look: 'right' },
    m: { look: 'down-left' }, ',': { look: 'down' }, '.': { look: 'down-right' },
    1: { command: 'stand', posture: 1 }, 2: { command: 'sit', posture: 2 },
    3: { command: 'lie', posture: 3 }, r: { command: 'run' }, x: { command: 'end' },
  };

  const $ = (id) => document.getElementById(id);
  const message = $('message');
  const hold = $('hold');
  const postureBox = $('posture');
  const search = $('search');
  const list = $('action-list');
  const hint = $('list-hint');
  const banner = $('banner');
  const bannerText = $('banner-text');

  let postures = [];
  let favourites = new Set();
  let statusCount = 0;
  let serverEnded = false;
  let lastStopped = null;
  let linkDown = false;
  let sayTimer = 0;

  // The message line floats over the page's foot and fades; screen readers hear it once.
  function say(text, lasting) {
    message.textContent = text;
    message.classList.remove('faded');
    clearTimeout(sayTimer);
    sayTimer = setTimeout(() => message.classList.add('faded'), lasting ? NOTICE_MS : SAID_MS);
  }

  function notSent(name) {
    return 'not sent: ' + name + ' — the link to the robot is lost' +
      (name === stopName() ? '; a walking robot is stopped once it is back' : '');
  }

  async function post(path, body, extra) {
    try {
      const response = await fetch(path, Object.assign({
        method: 'POST', cache: 'no-store',
        headers: { 'Content-Type': 'application/json', 'X-Roxu-Key': KEY },
        body: JSON.stringify(body || {}),
      }, extra));
      if (response.status === 429) say('The robot is busy: wait a moment, then try again.', true);
      else if (response.status === 401) say('This page has no valid key: open the address roxu serve printed.', true);
      else if (response.status === 423) say((await response.json()).error + '.', true);
      else if (response.status === 503) { /* the link is down: the order's sender says so */ }
      else if (!response.ok) say('Refused (' + response.status + ').', true);
      return response.status;
    } catch (error) {
      say('roxu serve did not answer.', true);
      return 0;
    }
  }

  // An order by the name its control shows: confirmed once it is queued for the robot, and
  // not sent at all while the link is down (the controls look disabled then).
  async function order(body, name) {
    if (linkDown) {
      say(notSent(name), true);
      return 503;
    }
    const status = await post('/api/order', body);
    if (status === 202) say('sent: ' + name);
    else if (status === 503) say(notSent(name), true);
    return status;
  }

  // --- holding a walk --------------------------------------------------------------------
  let held = null; // { id, command, timer, button }

  function newHoldId() {
    const bytes = new Uint8Array(12);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function startHold(command, button) {
    if (held && held.command === command) return;
    endHold();
    const name = nameOf(button || controlFor({ command }));
    if (linkDown) {
      say(notSent(name), true);
      return;
    }
    const id = newHoldId();
    const beat = () => post('/api/order', { hold: id, command });
    held = { id, command, button, timer: setInterval(beat, HOLD_BEAT_MS) };
    if (button) button.classList.add('pressed');
    order({ hold: id, command }, name);
  }

  function endHold() {
    if (!held) return;
    clearInterval(held.timer);
    if (held.button) held.button.classList.remove('pressed');
    const id = held.id;
    held = null;
    post('/api/order', { release: id }, { keepalive: true });
  }

  // --- the pads and buttons -------------------------------------------------------------
  function selectPosture(index) {
    postureBox.value = String(index);
    renderList();
  }

  function bodyOf(button) {
    if (button.dataset.look) return { look: button.dataset.look };
    return { command: button.dataset.command };
  }

  // What the page calls a control: its accessible name.
  function nameOf(button) {
    return button ? button.getAttribute('aria-label') || button.textContent.trim() : '';
  }

  function controlFor(what) {
    return what.look ? document.querySelector('[data-look="' + what.look + '"]') :
      document.querySelector('[data-command="' + what.command + '"]');
  }

  function stopName() { return nameOf(controlFor({ command: 'stop' })); }

  async function tap(body, posture) {
    const status = await order(body, nameOf(controlFor(body)));
    if (status === 202 && posture !== undefined) selectPosture(posture);
  }

  document.querySelectorAll('[data-command], [data-look]').forEach((button) => {
    const walks = WALKS.has(button.dataset.command);
    if (walks) {
      button.addEventListener('pointerdown', (event) => {
        if (!hold.checked) return;
        event.preventDefault();
        if (button.setPointerCapture) button.releasePointerCapture(event.pointerId);
        startHold(button.dataset.command, button);
      });
      for (const name of ['pointerup', 'pointercancel', 'pointerleave']) {
        button.addEventListener(name, () => { if (held && held.button === button) endHold(); });
      }
      button.addEventListener('contextmenu', (event) => { if (hold.checked) event.preventDefault(); });
    }
    button.addEventListener('click', (event) => {
      // Under the hold switch a pointer holds instead; a key on the button still taps.
      if (walks && hold.checked && event.detail > 0) return;
      const posture = button.dataset.posture;
      tap(bodyOf(button), posture === undefined ? undefined : Number(posture));
    });
  });

  // The heartbeat: while this page is visible it tells roxu serve that it is still there;
  // when no page has been heard from for 2 s a walking robot is stopped.
  async function beat() {
    if (document.hidden || serverEnded) return;
    try {
      await fetch('/api/beat', {
        method: 'POST', cache: 'no-store', body: '{}',
        headers: { 'Content-Type': 'application/json', 'X-Roxu-Key': KEY },
      });
    } catch (error) { /* the stream's banner tells of a lost server */ }
  }
  setInterval(beat, BEAT_MS);

  document.addEventListener('visibilitychange', () => {
    if (document.hidden) endHold();
    else beat();
  });
  window.addEventListener('pagehide', endHold);
  window.addEventListener('blur', endHold);

  hold.checked = window.matchMedia('(pointer: coarse)').matches;
  hold.addEventListener('change', () => { if (!hold.checked) endHold(); });

  // --- keyboard, as roxu drive ----------------------------------------------------------
  function typing(target) {
    return target && (target.tagName === 'INPUT' && target.type !== 'checkbox' ||
      target.tagName === 'SELECT' || target.tagName === 'TEXTAREA');
  }

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey || typing(event.target)) return;
    if (keysTable.open) return;
    if (event.key === '?') {
      event.preventDefault();
      showKeys();
      return;
    }
    const name = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (name === 'p') {
      event.preventDefault();
      search.focus();
      return;
    }
    const what = KEYS[name];
    if (!what) return;
    event.preventDefault();
    if (event.repeat) return;
    if (what.command && WALKS.has(what.command) && hold.checked) {
      startHold(what.command, null);
      return;
    }
    tap(what.look ? { look: what.look } : { command: what.command }, what.posture);
  });

  document.addEventListener('keyup', (event) => {
    if (typing(event.target)) return;
    const name = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    const what = KEYS[name];
    if (!what) return;
    event.preventDefault();
    if (held && !held.button && held.command === what.command) endHold();
  });

  // --- the key table -------------------------------------------------------------------
  const keysTable = $('keys');

  function showKeys() {
    endHold();
    if (!keysTable.open) keysTable.showModal();
  }

  $('keys-button').addEventListener('click', showKeys);
  $('keys-close').addEventListener('click', () => keysTable.close());

  // --- the action browser ---------------------------------------------------------------
  function loadFavourites() {
    try {
      const stored = JSON.parse(localStorage.getItem(FAVOURITES) || '[]');
      favourites = new Set(Array.isArray(stored) ? stored.filter((n) => typeof n === 'string') : []);
    } catch (error) {
      favourites = new Set();
    }
  }

  function saveFavourites() {
    try { localStorage.setItem(FAVOURITES, JSON.stringify(Array.from(favourites))); } catch (error) { /* private mode */ }
  }

  function actionItem(name, to, from) {
    const item = document.createElement('li');
    const star = document.createElement('button');
    star.type = 'button';
    star.className = 'star';
    const starred = favourites.has(name);
    star.textContent = starred ? '★' : '☆';
    star.setAttribute('aria-pressed', String(starred));
    star.setAttribute('aria-label', 'Favourite ' + name);
    star.addEventListener('click', () => {
      if (favourites.has(name)) favourites.delete(name); else favourites.add(name);
      saveFavourites();
      renderList();
      const again = list.querySelector('[aria-label="' + CSS.escape('Favourite ' + name) + '"]');
      if (again) again.focus();
    });
    const play = document.createElement('button');
    play.type = 'button';
    play.className = 'play';
    play.textContent = name;
    play.addEventListener('click', async () => {
      const status = await order({ action: name }, name);
      if (status === 202 && to !== from) selectPosture(to);
    });
    item.append(star, play);
    if (to !== from) {
      const tag = document.createElement('span');
      tag.className = 'tag';
      tag.textContent = '→ ' + postures[to].name;
      item.append(tag);
    }
    return item;
  }

  function renderList() {
    list.replaceChildren();
    if (postureBox.value === '') {
      hint.textContent = 'Choose the posture the robot is in.';
      return;
    }
    const from = Number(postureBox.value);
    const needle = search.value.trim().toLowerCase();
    const actions = postures[from].actions.filter(([name]) => name.toLowerCase().includes(needle));
    const first = actions.filter(([name]) => favourites.has(name));
    const rest = actions.filter(([name]) => !favourites.has(name));
    const items = first.concat(rest).map(([name, to]) => actionItem(name, to, from));
    list.append(...items);
    markDisabled();
    hint.textContent = actions.length + (actions.length === 1 ? ' action' : ' actions') +
      (first.length ? ', favourites first' : '');
  }

  postureBox.addEventListener('change', renderList);
  search.addEventListener('input', renderList);

  async function loadCatalogue() {
    try {
      const response = await fetch('/api/catalogue', { headers: { 'X-Roxu-Key': KEY }, cache: 'no-store' });
      if (!response.ok) {
        showBanner(response.status === 401 ? 'This page has no valid key: open the address roxu serve printed.' :
          'roxu serve refused the catalogue (' + response.status + ').', false);
        return false;
      }
      postures = (await response.json()).postures;
    } catch (error) {
      showBanner('roxu serve did not answer.', false);
      return false;
    }
    postures.forEach((posture, index) => {
      const option = document.createElement('option');
      option.value = String(index);
      option.textContent = posture.name;
      postureBox.append(option);
    });
    renderList();
    return true;
  }

  // --- the status -----------------------------------------------------------------------
  const histories = { distance: [], cliff: [] };

  function showBanner(text, reconnect) {
    bannerText.textContent = text;
    $('reconnect').hidden = !reconnect;
    banner.hidden = false;
    document.body.classList.add('banner-up');
  }

  function hideBanner() {
    banner.hidden = true;
    document.body.classList.remove('banner-up');
  }

  // While the link is down the controls look disabled and say why (the banner's text); a tap
  // on one still says that it was not sent, where a disabled button would swallow it.
  function markDisabled() {
    const controls = document.querySelectorAll('[data-command], [data-look], #action-list .play');
    for (const control of controls) {
      if (linkDown) {
        control.setAttribute('aria-disabled', 'true');
        control.setAttribute('aria-describedby', 'banner-text');
      } else {
        control.removeAttribute('aria-disabled');
        control.removeAttribute('aria-describedby');
      }
    }
    document.body.classList.toggle('link-down', linkDown);
  }

  function setLinkDown(down) {
    if (down === linkDown) return;
    linkDown = down;
    if (down) endHold();
    markDisabled();
  }

  // One reading: live, or greyed with the age of its last answer once that is overdue.
  function showReading(name, text, stale, staleText) {
    const reading = $(name + '-reading');
    reading.classList.toggle('stale', Boolean(stale));
    $(name + '-value').textContent = stale ? staleText : text;
    const age = stale ? stale.age : '';
    $(name + '-age').textContent = age && reading.classList.contains('wide') ? ', ' + age : age;
  }

  function showRobot(robot) {
    if (!robot || !robot.address) return;
    const label = robot.name ? robot.name + ' (' + robot.address + ')' : robot.address;
    const heading = 'at ' + label;
    if ($('robot-name').textContent !== heading) {
      $('robot-name').textContent = heading;
      document.title = 'ROXU VMB-7 · ' + label;
    }
  }

  function valueText(value, unit) {
    if (value === null || value === undefined) return '–';
    if (value === -1) return 'no answer';
    return value + (unit || '');
  }

  function flagText(value, yes) {
    if (value === null || value === undefined || value === -1) return valueText(value);
    return value !== 0 ? yes : 'no';
  }

  function spark(name, value) {
    const now = Date.now();
    const points = histories[name];
    if (value !== null && value !== undefined && value !== -1) points.push([now, value]);
    while (points.length && points[0][0] < now - SPARK_WINDOW_MS) points.shift();
    const line = $(name + '-spark').querySelector('polyline');
    if (points.length < 2) { line.setAttribute('points', ''); return; }
    const values = points.map((p) => p[1]);
    const low = Math.min(...values);
    const span = Math.max(...values) - low || 1;
    // Until a minute has been seen, the line spans what there is.
    const start = points[0][0];
    const width = Math.max(now - start, 1);
    line.setAttribute('points', points.map(([t, v]) =>
      ((t - start) / width * 120).toFixed(1) + ',' +
      (22 - (v - low) / span * 20).toFixed(1)).join(' '));
  }

  function showStatus(status) {
    window.roxuDriving.show(status.driving);
    if (status.bye) {
      serverEnded = true;
      endHold();
      showBanner('roxu serve has ended.', false);
      return;
    }
    const stale = status.stale || {};
    const battery = stale.battery ? stale.battery.value : status.battery;
    showReading('battery', valueText(status.battery, ' %'), stale.battery, valueText(battery, ' %'));
    const known = typeof battery === 'number' && battery >= 0;
    $('battery-bar').style.width = known ? Math.min(battery, 100) + '%' : '0';
    const low = known && battery <= LOW_BATTERY;
    $('battery-warning').hidden = !low;
    document.querySelector('.battery').classList.toggle('low', low);
    for (const [name, yes] of [['busy', 'performing'], ['ball', 'seen'], ['bone', 'seen']]) {
      showReading(name, flagText(status[name], yes), stale[name],
        stale[name] && flagText(stale[name].value, yes));
    }
    for (const name of ['distance', 'cliff']) {
      showReading(name, valueText(status[name], ' mm'), stale[name],
        stale[name] && valueText(stale[name].value, ' mm'));
      // An old answer is no new point of the line.
      spark(name, stale[name] ? null : status[name]);
    }
    showRobot(status.robot);
    if (status.stopped === 'unheard' && lastStopped !== 'unheard') {
      say('stopped: this page was not heard from for 2 s', true);
    }
    lastStopped = status.stopped;
    setLinkDown(status.link === 'lost' || status.link === 'reconnecting');
    if (status.link === 'reconnecting') {
      showBanner('The link to the robot is lost; trying again every 2\u00a0s. ' +
        'The controls wait for it.', true);
    } else if (status.link === 'lost') {
      showBanner('The link to the robot is lost. The controls wait for it.', true);
    } else if (status.link === 'silent') {
      showBanner('The robot does not answer.', true);
    } else {
      hideBanner();
    }
    statusCount += 1;
    document.documentElement.dataset.statusCount = String(statusCount);
  }

  async function readStatus() {
    const how = await window.roxuReadStream(KEY, showStatus);
    if (how === 'refused') {
      showBanner('This page has no valid key: open the address roxu serve printed.', false);
      return;
    }
    if (serverEnded) return;
    showBanner('The link to roxu serve is lost; trying again…', false);
    setTimeout(readStatus, RETRY_MS);
  }

  $('reconnect').addEventListener('click', async () => {
    showBanner('Reconnecting…', false);
    await post('/api/reconnect', {});
  });

  loadFavourites();
  loadCatalogue().then((loaded) => {
    if (!loaded) return;
    document.documentElement.dataset.ready = 'true';
    readStatus();
  });
})();

// The Program view is a page of its own, opened with the same key.
document.getElementById('program-link').href = '/program' + location.hash;
