// needs: window.execTask window.execBuildInTask window.addRecentDocument window.maxRecentDocumentCount
tavrin.window.execTask(JSON.stringify({ useThread: true, passBack: 'progress', taskToolPath: '/PlugIns/Tool.bundle' }));
tavrin.window.addRecentDocument(JSON.stringify({ url: '/tmp/a.txt' }));
const keep: number = tavrin.window.maxRecentDocumentCount();
async function tasksAsync(): Promise<boolean> {
  const answer = await tavrin.async.window.execBuildInTask({ useThread: false, className: 'Probe' });
  return (answer?.success ?? false) && keep > 0;
}
