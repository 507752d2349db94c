// Runs the generated promise layer (tavrin-async.js, its path the first argument) against a
// recording stand-in of the bridge and prints, as JSON, how each case settled within its turn
// of the event loop ("pending" when it did not) and which bridge calls it made. The stand-in
// answers in a microtask, so a call that is made settles within the turn too.
'use strict';
const fs = require('fs');
const vm = require('vm');

const calls = [];
const window = {};
window.tavrin = {
  window: {
    copyFile(text) {
      calls.push(['window.copyFile', text]);
      const { callback } = JSON.parse(text);
      queueMicrotask(() => window[callback]({ success: true }));
    },
  },
  binaryFileWriter: {
    getTextFromFile(text) { calls.push(['binaryFileWriter.getTextFromFile', text]); return 'read'; },
  },
};
vm.runInNewContext(fs.readFileSync(process.argv[2], 'utf8'), { window });
const forms = window.tavrin.async;

const cases = {
  misspeltSource: () => forms.window.copyFile({ srcc: '/tmp/a', dest: '/tmp/b' }),
  noArgument: () => forms.window.copyFile(),
  sourceNotAText: () => forms.window.copyFile({ src: 5, dest: '/tmp/b' }),
  notJson: () => forms.window.copyFile('{src: /tmp/a}'),
  complete: () => forms.window.copyFile({ src: '/tmp/a', dest: '/tmp/b' }),
  completeText: () => forms.window.copyFile('{"src": "/tmp/a", "dest": "/tmp/b"}'),
  readWithoutPath: () => forms.binaryFileWriter.getTextFromFile({}),
  read: () => forms.binaryFileWriter.getTextFromFile({ filePath: '/tmp/a' }),
};

(async () => {
  const report = {};
  for (const [name, run] of Object.entries(cases)) {
    const before = calls.length;
    const outcome = await Promise.race([
      run().then((value) => ({ resolved: value }),
                 (failure) => ({ rejected: failure.constructor.name, message: failure.message })),
      new Promise((resolve) => setImmediate(() => resolve('pending'))),
    ]);
    report[name] = { outcome, calls: calls.slice(before).map(([operation]) => operation) };
  }
  process.stdout.write(JSON.stringify(report));
})();
