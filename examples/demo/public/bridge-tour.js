// @ts-check
/// <reference path="tavrin.d.ts" />
// One button per bridge object; each calls its object through the promise layer
// (tavrin-async.js) and shows what came back.
'use strict';

(() => {
  const list = document.getElementById('tour');
  if (!list) return;
  const available = typeof window.tavrin === 'object' && typeof tavrin.async === 'object';
  const scratch = available ? tavrin.path.tempDir().replace(/\/$/, '') + '/tavrin-demo-tour.txt' : '';

  /** @type {Array<[string, string, () => Promise<string>]>} */
  const tours = [
    ['app', 'Name and version', async () =>
      `${await tavrin.async.app.getAppName()} ${await tavrin.async.app.getAppVersion()}`],
    ['window', 'Describe the start page', async () => {
      const info = await tavrin.async.window.getFileInfo({ filePath: tavrin.path.appUIDirPath() + '/index.html' });
      return info.success ? `index.html: ${info.result?.fileSize} bytes` : String(info.error);
    }],
    ['path', 'Downloads folder', async () => tavrin.async.path.downloadDir()],
    ['dock', 'Badge +1', async () => {
      const next = String(Number(tavrin.dock.badge || 0) + 1);
      await tavrin.async.dock.setBadge(next);
      return `badge ${tavrin.dock.badge}`;
    }],
    ['sound', 'Ring the bell', async () => { await tavrin.async.sound.playSystem('bell'); return 'playing'; }],
    ['growl', 'Notify', async () => {
      await tavrin.async.growl.notify({ title: 'Tavrin Demo', content: 'Hello from growl' });
      return 'posted';
    }],
    ['notice', 'Notify', async () => {
      await tavrin.async.notice?.notify({ title: 'Tavrin Demo', content: 'Hello from notice' });
      return 'posted';
    }],
    ['clipboard', 'Copy and paste', async () => {
      await tavrin.async.clipboard.copy('copied at ' + new Date().toLocaleTimeString());
      return tavrin.async.clipboard.paste();
    }],
    ['menuitems_settings', 'Is Cut on?', async () =>
      (await tavrin.async.menuitems_settings.isEnableWithMenutItemsTag_(13)) ? 'Cut is on' : 'Cut is off'],
    ['binaryFileWriter', 'Write and read back', async () => {
      const written = await tavrin.async.binaryFileWriter.writeTextToFile(
        { filePath: scratch, text: 'written ' + new Date().toLocaleTimeString(), dataAppend: false });
      if (!written.success) return 'not written';
      return tavrin.async.binaryFileWriter.getTextFromFile({ filePath: scratch });
    }],
    ['desktop', 'Recent documents', async () => {
      const recent = JSON.parse(await tavrin.async.desktop.recentDocuments());
      return recent.length ? 'last opened ' + recent[0].fileName : 'no recent documents';
    }],
  ];

  for (const [object, label, run] of tours) {
    const row = document.createElement('li');
    const name = document.createElement('code');
    name.textContent = object;
    const button = document.createElement('button');
    button.textContent = label;
    button.id = 'tour-' + object;
    const answer = document.createElement('output');
    const reachable = available && /** @type {any} */ (tavrin.async)[object] !== undefined;
    button.disabled = !reachable;
    // The root lacks an object whose desktop service is missing (notice without a notification
    // server).
    answer.textContent = reachable ? '' : 'not available on this desktop';
    button.addEventListener('click', () => {
      answer.textContent = '…';
      run().then((text) => { answer.textContent = text; },
                 (failure) => { answer.textContent = 'failed: ' + failure; });
    });
    row.append(name, button, answer);
    list.append(row);
  }
})();
