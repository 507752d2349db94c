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
show('bridge', typeof window.tavrin === 'object' ? 'connected' : 'not available');

const notes = document.getElementById('notes');
notes.value = localStorage.getItem('notes') || '';
notes.addEventListener('input', () => localStorage.setItem('notes', notes.value));
