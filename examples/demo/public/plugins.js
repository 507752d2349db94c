'use strict';

// Runs the sample plug-in's task class and shows what it reports. The page function named by
// passBack receives each report's value itself.
const task = { useThread: true, taskToolPath: '/PlugIns/SampleTask.bundle', bundleClassName: 'SampleTask' };
const counts = { all: 0, delegate: 0, notification: 0 };
const show = (id, text) => { document.getElementById(id).textContent = text; };

function addReport(way, text) {
  const item = document.createElement('li');
  const label = document.createElement('span');
  label.className = 'way';
  label.textContent = way;
  item.append(label, text);
  const list = document.getElementById('reports');
  list.prepend(item);
  while (list.children.length > 200) list.lastChild.remove();
}

window.sampleReport = (report) => {
  counts.all += 1;
  counts[report.way] += 1;
  show('count', String(counts.all));
  show('delegate', String(counts.delegate));
  show('notification', String(counts.notification));
  addReport(report.way, `${report.entry}  argv ${JSON.stringify(report.argv)}  lifecycle ${report.lifecycle}`);
};

let stress = null;
window.stressReport = (report) => {
  if (report.sequence !== stress.next[report.thread]) stress.outOfOrder += 1;
  stress.next[report.thread] = report.sequence + 1;
  stress.received += 1;
  if (stress.received % 50 === 0 || stress.received === stress.total) {
    const ms = Math.round(performance.now() - stress.started);
    show('stress-state', `${stress.received} of ${stress.total} in ${ms} ms, ${stress.outOfOrder} out of order`);
  }
  if (report.sequence % 25 === 0) addReport(`thread ${report.thread}`, `report ${report.sequence}`);
};

const tavrinWindow = window.tavrin ? window.tavrin.window : null;
function exec(extra) {
  if (!tavrinWindow) { show('stress-state', 'the native bridge is not available'); return; }
  tavrinWindow.execTask(JSON.stringify({ ...task, ...extra }));
}

document.getElementById('run').addEventListener('click', () =>
  exec({ passBack: 'sampleReport', arguments: { clicked: new Date().toLocaleTimeString() } }));
document.getElementById('method').addEventListener('click', () =>
  exec({ passBack: 'sampleReport', callMethod: 'hello', arguments: [1, 2, 3] }));
document.getElementById('stress').addEventListener('click', () => {
  stress = { total: 1000, received: 0, outOfOrder: 0, next: new Array(16).fill(0), started: performance.now() };
  show('stress-state', 'running…');
  exec({ passBack: 'stressReport', callMethod: 'stress', arguments: { threads: 16, reports: 1000 } });
});
