// needs: path
const home: string = tavrin.path.homeDir();
const exists: boolean = tavrin.path.pathIsExist(home) === 1;
async function pathAsync(): Promise<boolean> {
  const temp: string = await tavrin.async.path.tempDir();
  return exists && (await tavrin.async.path.checkPathIsWritable(temp)) === 1;
}
