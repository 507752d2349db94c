// needs: window.setMenuProperty window.capture
tavrin.window.setMenuProperty(JSON.stringify({ menuTag: 501, title: 'Handbook' }));
async function menusAsync(): Promise<boolean> {
  await tavrin.async.window.setMenuProperty({ menuTag: 102, hideMenu: true });
  const shot = await tavrin.async.window.capture({ filePath: '/tmp/screen.png' });
  return shot.success;
}
