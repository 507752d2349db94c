// @ts-check
/// <reference path="tavrin.d.ts" />
'use strict';

/** @param {string} text */
function showStatus(text) {
  const status = document.getElementById('status');
  if (status) status.textContent = text;
}

const nameHeading = document.getElementById('name');
const saveButton = document.getElementById('save');

if (window.tavrin && nameHeading && saveButton) {
  nameHeading.textContent = tavrin.app.getAppName();
  saveButton.addEventListener('click', async () => {
    const file = tavrin.path.documentsDir() + '/note.txt';
    const result = await tavrin.async.binaryFileWriter.writeTextToFile({
      filePath: file, text: 'Written at ' + new Date().toISOString() + '\n', dataAppend: true,
    });
    showStatus(result.success ? 'saved to ' + file : 'not saved');
  });
} else {
  showStatus('open this page in the application to reach the desktop');
}
