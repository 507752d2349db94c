// needs: window.copyFile window.findFile window.getFileInfo window.move window.isMaximized window.setInfoToUserDefaults window.getInfoFromUserDefaults
function copied(result: Tavrin.WindowCopyFileResult): void {
  if (!result.success) console.log(result.error);
}
tavrin.window.copyFile(JSON.stringify({ src: '/tmp/a.txt', dest: '/tmp/b.txt', callback: 'copied' }));
tavrin.window.move(JSON.stringify({ x: 10, y: 20 }));
const maximized: number = tavrin.window.isMaximized();
const found: string = tavrin.window.findFile(JSON.stringify({ dir: '/tmp', fileName: 'txt' }));
async function windowAsync(): Promise<number> {
  const copy = await tavrin.async.window.copyFile({ src: '/tmp/a.txt', dest: '/tmp/b.txt' });
  const fromText = await tavrin.async.window.copyFile('{"src":"/tmp/a.txt","dest":"/tmp/c.txt"}');
  const listing = await tavrin.async.window.findFile({ dir: '/tmp', fileName: 'txt' });
  const files: string[] = listing.files ?? [];
  const info = await tavrin.async.window.getFileInfo({ filePath: '/tmp/a.txt' });
  const size: number = info.result?.fileSize ?? 0;
  await tavrin.async.window.setInfoToUserDefaults({ key: 'theme', value: { dark: true } });
  const stored = await tavrin.async.window.getInfoFromUserDefaults({ key: 'theme' });
  console.log(copy.success, fromText.error, stored.result, found, copied);
  return files.length + size + maximized;
}
