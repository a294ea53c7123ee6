// The built pages to test: the directory the build passes in MIVO_WEB_DIR, or a
// fresh build of the pages into a temporary directory.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm, symlink } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(fileURLToPath(new URL('../../..', import.meta.url)));

export interface WebDir {
  dir: string;
  dispose(): Promise<void>;
}

function run(command: string, args: string[], env: NodeJS.ProcessEnv): Promise<void> {
  return new Promise((done, fail) => {
    const child = spawn(command, args, { cwd: repoRoot, env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('error', fail);
    child.on('exit', (code) => (code === 0 ? done() : fail(new Error(`${command} ${args.join(' ')} failed:\n${stderr}`))));
  });
}

export async function webDir(): Promise<WebDir> {
  const given = process.env.MIVO_WEB_DIR;
  if (given) {
    if (!existsSync(join(given, 'embed/mivo/index.html'))) throw new Error(`MIVO_WEB_DIR has no embed page: ${given}`);
    return { dir: given, dispose: async () => {} };
  }
  const scratch = await mkdtemp(join(tmpdir(), 'mivo-embed-'));
  // The prerender step imports the server build from its output folder, so that
  // folder must see the project's packages.
  await symlink(join(repoRoot, 'node_modules'), join(scratch, 'node_modules'), 'dir');
  const dir = join(scratch, 'web');
  await run('npm', ['run', '--silent', 'build:pages'], {
    ...process.env,
    MIVO_WEB_OUT: dir,
    MIVO_KIT_OUT: join(scratch, 'kit'),
  });
  return { dir, dispose: () => rm(scratch, { recursive: true, force: true }) };
}
