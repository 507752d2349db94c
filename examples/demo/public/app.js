'use strict';

const show = (id, text) => { document.getElementById(id).textContent = text; };
let resizes = 0;

function showSize() {
  show('size', `${window.innerWidth} × ${window.innerHeight}`);
}

document.addEventListener('orientationchange', () => {
  resizes += 1;
  show('resizes', String(resizes));
  showSize();
});

showSize();
show('loaded', new Date().toLocaleTimeString());
const bridge = typeof window.tavrin === 'object' ? window.tavrin : null;
show('bridge', bridge ? 'connected' : 'not available');

if (bridge) {
  show('app-name', bridge.app.getAppName());
  show('app-version', bridge.app.getAppVersion());
  show('home', bridge.path.homeDir());
  show('documents', bridge.path.documentsDir());
  document.getElementById('copy').addEventListener('click', () => bridge.clipboard.copy(bridge.path.homeDir()));
  let count = 0;
  document.getElementById('badge').addEventListener('click', () => { count += 1; bridge.dock.badge = String(count); });

  // Menu items are found by tag among the menu titles (1-5), the application menu (101-103)
  // and the File menu (201, 202); project.json retitles About (101), and choosing it calls
  // showAbout here.
  window.showAbout = () => {
    show('about', `${bridge.app.getAppName()} ${bridge.app.getAppVersion()}, chosen at ${new Date().toLocaleTimeString()}`);
    console.log('About was chosen');
  };
  bridge.window.setMenuProperty(JSON.stringify({ menuTag: 101, action: 'showAbout' }));
}

console.log(`Tavrin Demo is ready; the native bridge is ${bridge ? 'connected' : 'not available'}`);

const notes = document.getElementById('notes');
notes.value = localStorage.getItem('notes') || '';
notes.addEventListener('input', () => localStorage.setItem('notes', notes.value));
