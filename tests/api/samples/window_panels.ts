// needs: window.openFile window.saveFile window.setDragDropCallback window.setDragDropAllowFileTypes
function dropped(result: Tavrin.DropResult): void {
  for (const file of result.filesArray) console.log(file.filePath, file.fileSizeStr);
}
tavrin.window.setDragDropCallback(JSON.stringify({ callback: 'dropped' }));
tavrin.window.setDragDropAllowFileTypes(JSON.stringify({ fileTypes: ['png'] }));
async function panelsAsync(): Promise<string | undefined> {
  const chosen = await tavrin.async.window.openFile({ types: ['txt'], allowMulSelection: true });
  const first: Tavrin.FileRecord | undefined = chosen.filesArray?.[0];
  const place = await tavrin.async.window.saveFile({ fileName: 'notes.txt' });
  console.log(dropped, first?.fileName);
  return place.success ? place.filePath : undefined;
}
