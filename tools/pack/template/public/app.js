// @ts-check
/// <reference path="tavrin.d.ts" />
'use strict';

const status = (text) => { document.getElementById('status').textContent = text; };

if (window.tavrin) {
  document.getElementById('name').textContent = tavrin.app.getAppName();
  document.getElementById('save').addEventListener('click', async () => {
    const file = tavrin.path.documentsDir() + '/note.txt';
    const result = await tavrin.async.binaryFileWriter.writeTextToFile({
      filePath: file, text: 'Written at ' + new Date().toISOString() + '\n', dataAppend: true,
    });
    status(result.success ? 'saved to ' + file : 'not saved');
  });
} else {
  status('open this page in the application to reach the desktop');
}
