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
}

const notes = document.getElementById('notes');
notes.value = localStorage.getItem('notes') || '';
notes.addEventListener('input', () => localStorage.setItem('notes', notes.value));
