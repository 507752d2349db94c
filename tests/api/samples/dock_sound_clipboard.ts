// needs: dock sound clipboard
tavrin.dock.badge = '3';
const badge: string = tavrin.dock.badge;
tavrin.dock.setBadge('');
tavrin.sound.playSystem('bell');
tavrin.clipboard.copy(badge);
const pasted: string = tavrin.clipboard.paste();
async function smallObjectsAsync(): Promise<string> {
  await tavrin.async.dock.setBadge('4');
  await tavrin.async.sound.play('public/ding.oga');
  await tavrin.async.clipboard.copy('text');
  return (await tavrin.async.clipboard.paste()) + pasted;
}
