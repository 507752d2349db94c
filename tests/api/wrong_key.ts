// A misspelt key in the promise form: the compiler must reject "destination".
async function misspelt(): Promise<boolean> {
  const result = await tavrin.async.window.copyFile({ src: '/tmp/a.txt', destination: '/tmp/b.txt' });
  return result.success;
}
