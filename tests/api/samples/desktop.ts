// needs: desktop
const recentText: string | undefined = tavrin.desktop.recentDocuments();
const recent: Tavrin.FileRecord[] = recentText ? JSON.parse(recentText) : [];
document.addEventListener('statusitem', (event) => console.log((event as CustomEvent).detail));
async function desktopAsync(): Promise<number> {
  const again = await tavrin.async.desktop.recentDocuments();
  return recent.length + (again ? JSON.parse(again).length : 0);
}
