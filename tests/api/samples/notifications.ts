// needs: growl notice
tavrin.growl.notify(JSON.stringify({ title: 'Saved', content: 'notes.txt' }));
const pressed: number | undefined = tavrin.notice?.alert(JSON.stringify({ message: 'Delete?', buttons: ['Delete', 'Keep'] }));
async function notificationsAsync(): Promise<number> {
  await tavrin.async.growl.notify({ title: 'Saved' });
  await tavrin.async.notice?.notify({ title: 'Done', content: 'Ready' });
  const answer = (await tavrin.async.notice?.alert({ message: 'Sure?', buttons: ['Yes', 'No'], alertType: 'Critical' })) ?? -1;
  return answer + (pressed ?? 0);
}
