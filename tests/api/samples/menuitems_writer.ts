// needs: menuitems_settings binaryFileWriter
tavrin.menuitems_settings.setWebMenuItemsSettings(JSON.stringify({ WebMenuItemTagCut: true }));
const cutOn: number = tavrin.menuitems_settings.isEnableWithMenutItemsTag_(13);
const text: string = tavrin.binaryFileWriter.getTextFromFile(JSON.stringify({ filePath: '/tmp/a.txt' }));
async function writerAsync(): Promise<number> {
  await tavrin.async.menuitems_settings.setWebMenuItemsSettings({ WebMenuItemTagReload: false });
  const written = await tavrin.async.binaryFileWriter.writeTextToFile({ filePath: '/tmp/a.txt', text: 'hello', dataAppend: false });
  const bytes = await tavrin.async.binaryFileWriter.writeBinaryArray({ filePath: '/tmp/a.bin', data: [1, 2, 3] });
  const read: string = await tavrin.async.binaryFileWriter.getTextFromFile({ filePath: '/tmp/a.txt' });
  console.log(cutOn, text, read);
  return (written.bytesWritten ?? 0) + (bytes.bytesWritten ?? 0);
}
