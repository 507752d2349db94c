// needs: app
const appName: string = tavrin.app.getAppName();
const appVersion: string = quillojs.app.getAppVersion();
QVXLabJs.app.open('https://example.org/');
tavrin.app.sendEmailWithMail('', 'team@example.org', 'Hello', 'Greetings');
async function appAsync(): Promise<string> {
  const name: string = await tavrin.async.app.getAppName();
  await tavrin.async.app.beep();
  return name + appName + appVersion;
}
