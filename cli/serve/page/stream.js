// roxu serve's status stream, read the same way by the controls and the Program view: one
// object a server-sent event, from its data lines.
'use strict';
// Reads /api/events with key until the stream ends, handing each event's object to onEvent.
// Resolves to 'ended' when the server closed it, 'refused' for a missing or wrong key (asking
// again will not help), 'broken' when it could not be read or broke off.
window.roxuReadStream = async function readStream(key, onEvent) {
  let response;
  try {
    response = await fetch('/api/events', { headers: { 'X-Roxu-Key': key }, cache: 'no-store' });
  } catch (error) {
    return 'broken';
  }
  if (response.status === 401) return 'refused';
  if (!response.ok || !response.body) return 'broken';
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = '';
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return 'ended';
      text += decoder.decode(value, { stream: true });
      let end;
      while ((end = text.indexOf('\n\n')) >= 0) {
        const event = text.slice(0, end);
        text = text.slice(end + 2);
        for (const line of event.split('\n')) {
          if (line.startsWith('data: ')) onEvent(JSON.parse(line.slice(6)));
        }
      }
    }
  } catch (error) {
    return 'broken';
  }
};
