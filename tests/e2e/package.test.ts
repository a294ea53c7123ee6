// The Debian package as a user installs it: `apt-get install` of the package,
// a start from its menu entry as a launcher does, a quit from the tray, and
// `apt-get remove`, which takes every file of the package and leaves the
// user's data. Beside it, the set-up script's lists against what the program's
// build and the package really use. `make package-test` builds the package
// and runs this file with MIVO_PACKAGE_INFO (the build's package_info.json).

import { execFile } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { promisify } from 'node:util';

import { describe, expect, it } from 'vitest';

import {
  click,
  key,
  makeHome,
  repoRoot,
  searchWindows,
  settingsOf,
  useApp,
  useDesktop,
  waitFor,
  waitForGroupEnd,
  windowInfo,
  wmClass,
  type AppHome,
  type WindowInfo,
} from './harness';

const run = promisify(execFile);

interface PackageInfo {
  name: string;
  version: string;
  description: string;
  identifier: string;
  productNameZh: string;
  wmClass: string;
  licence: string;
  deb: string;
  executable: string;
  desktopEntry: string;
  metainfo: string;
  docDir: string;
  icons: { source: string; installed: string; width: number; height: number }[];
  runtimePackages: string[];
}

const infoPath = process.env.MIVO_PACKAGE_INFO;
const info: PackageInfo | undefined = infoPath ? JSON.parse(readFileSync(infoPath, 'utf8')) : undefined;
const buildDir = infoPath ? join(infoPath, '..') : '';
const notBuilt = info ? undefined : 'MIVO_PACKAGE_INFO is not set: `make package-test` builds the package and runs this file';
const notRoot = process.getuid?.() === 0 ? undefined : 'installing a package needs root (CI runs as root)';
for (const reason of [notBuilt, notBuilt ? undefined : notRoot]) {
  if (reason) console.warn(`package.test.ts: skipped, ${reason}`);
}

/** The installed file of a path relative to the prefix. */
const usr = (path: string) => join('/usr', path);

async function sh(command: string, args: string[]): Promise<string> {
  const { stdout } = await run(command, args, { maxBuffer: 64 << 20, env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
  return stdout;
}

/** apt-get, waiting for the package database while another apt or dpkg holds it. */
const apt = (...args: string[]) => sh('apt-get', ['-y', '-q', '-o', 'DPkg::Lock::Timeout=300', ...args]);

/** The package's state in dpkg's database ("installed", "config-files", ...), or undefined when dpkg knows none. */
async function packageStatus(name: string): Promise<string | undefined> {
  try {
    const status = (await sh('dpkg-query', ['-W', '-f=${db:Status-Status}', name])).trim();
    return status === 'not-installed' || status === '' ? undefined : status;
  } catch {
    return undefined;
  }
}

/** Every file and folder below `dir` (paths relative to it) with its contents, for files. */
function snapshot(dir: string): Map<string, string> {
  const found = new Map<string, string>();
  for (const e of readdirSync(dir, { recursive: true, withFileTypes: true })) {
    const path = join(e.parentPath, e.name);
    found.set(relative(dir, path), e.isFile() ? readFileSync(path, 'base64') : '');
  }
  return found;
}

/** Width and height of a PNG image, from its header. */
function pngSize(path: string): { width: number; height: number } {
  const head = readFileSync(path).subarray(0, 24);
  return { width: head.readUInt32BE(16), height: head.readUInt32BE(20) };
}

/** The keys of the [Desktop Entry] group of a desktop entry. */
function desktopEntry(path: string): Map<string, string> {
  const keys = new Map<string, string>();
  let inGroup = false;
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    if (line.startsWith('[')) inGroup = line === '[Desktop Entry]';
    const m = inGroup ? /^([^=#\s]+)\s*=\s*(.*)$/.exec(line) : null;
    if (m) keys.set(m[1], m[2]);
  }
  return keys;
}

describe.skipIf(!!notBuilt || !!notRoot)(
  `the installed package${notBuilt || notRoot ? ` (skipped: ${notBuilt ?? notRoot})` : ''}`,
  () => {
    const desktop = useDesktop('package', { tray: true });
    let launch: { program: string; home: AppHome } | undefined;
    // Started only once the package is in place, as a launcher does: the
    // entry's Exec line with PATH reaching /usr/bin only.
    const app = useApp(
      desktop,
      // The installed program is the build's own, with the settings its build folder holds.
      () => ({
        binary: launch!.program,
        home: launch!.home,
        env: { PATH: '/usr/bin' },
        settings: settingsOf(join(buildDir, 'mivo')),
      }),
      { start: 'test' },
    );

    it('installs with apt, starts from its menu entry, quits from the tray and leaves only the user data on removal', async () => {
      const pkg = info!;
      // Nothing of the machine is overwritten: no mivo installed already, no
      // file where the package puts one, and no package other than mivo
      // that the install would bring.
      const status = await packageStatus(pkg.name);
      if (status) {
        throw new Error(`${pkg.name} is on this machine already (dpkg: ${status}); this test installs and removes it, so remove it first: apt-get purge ${pkg.name}`);
      }
      const contents = (await sh('dpkg-deb', ['-c', pkg.deb]))
        .split('\n')
        .filter((l) => l.startsWith('-') || l.startsWith('l'))
        .map((l) => l.slice(l.indexOf('./') + 1).replace(/ -> .*$/, ''));
      const taken = contents.filter((f) => existsSync(f));
      expect(taken, 'files the package would overwrite').toEqual([]);
      const simulated = await apt('install', '-s', '--no-install-recommends', pkg.deb);
      const brought = [...simulated.matchAll(/^Inst (\S+)/gm)].map((m) => m[1]).filter((p) => p !== pkg.name);
      expect(brought, 'packages the install would bring besides mivo (run make deps first)').toEqual([]);

      try {
        await apt('install', '--no-install-recommends', pkg.deb);
        expect(await packageStatus(pkg.name)).toBe('installed');
        const files = (await sh('dpkg-query', ['-L', pkg.name])).split('\n').filter((f) => f && !lstatSync(f).isDirectory());
        expect(files.sort()).toEqual(contents.slice().sort());

        // The files a menu, an icon theme and a software centre look for.
        const entryPath = usr(pkg.desktopEntry);
        const entry = desktopEntry(entryPath);
        expect(Object.fromEntries(entry)).toMatchObject({
          Type: 'Application',
          Name: pkg.name,
          'Name[zh_CN]': pkg.productNameZh,
          Comment: pkg.description,
          Icon: pkg.identifier,
          StartupNotify: 'true',
          StartupWMClass: pkg.wmClass,
        });
        expect(entry.get('Categories')).toMatch(/^([A-Za-z]+;)+$/);
        await sh('desktop-file-validate', [entryPath]);
        await sh('appstreamcli', ['validate', '--no-net', usr(pkg.metainfo)]);
        const metainfo = readFileSync(usr(pkg.metainfo), 'utf8');
        for (const part of [
          `<id>${pkg.identifier}</id>`,
          `<project_license>${pkg.licence}</project_license>`,
          `<launchable type="desktop-id">${pkg.identifier}.desktop</launchable>`,
          `<release version="${pkg.version}"`,
        ]) {
          expect(metainfo).toContain(part);
        }
        for (const icon of pkg.icons) {
          expect(icon.installed).toBe(`share/icons/hicolor/${icon.width}x${icon.height}/apps/${entry.get('Icon')}.png`);
          expect(pngSize(usr(icon.installed))).toEqual({ width: icon.width, height: icon.height });
        }
        expect(readFileSync(usr(join(pkg.docDir, 'copyright')), 'utf8')).toContain(
          readFileSync(join(repoRoot, 'LICENSE'), 'utf8').split('\n').find((l) => l.startsWith('Permission')),
        );

        // The Exec line, its field codes (none expected) dropped; a program
        // without a slash is looked up in PATH.
        const exec = entry.get('Exec')!.split(/\s+/).filter((t) => t && !/^%[a-zA-Z]$/.test(t));
        expect(exec, 'the Exec line of the entry').toHaveLength(1);
        expect(entry.get('TryExec')).toBe(exec[0]);
        expect(existsSync(join('/usr/bin', exec[0])), `${exec[0]} on PATH=/usr/bin`).toBe(true);

        // A user who picked a pet before: the store file "device.json" in the data folder.
        const home = makeHome(desktop);
        const dataDir = join(home.dataHome, pkg.identifier);
        mkdirSync(dataDir, { recursive: true, mode: 0o700 });
        writeFileSync(join(dataDir, 'device.json'), JSON.stringify({ device_id: 'b6f0c6f4-1f9e-4d55-9d6b-0c1c7f6f2a11' }));
        launch = { program: exec[0], home };
        await app.start();
        expect(readlinkSync(`/proc/${app.pid}/exe`)).toBe(usr(pkg.executable));

        // The class a launcher matches its entry's StartupWMClass against.
        const [, windowClass] = (await wmClass(desktop, app.windows.pet)) ?? [];
        expect(windowClass).toBe(pkg.wmClass);

        const icons = await trayIcons(app.pid);
        // The pet page keeps its place in web storage once it has placed its window.
        await waitFor('the web storage written', () => {
          const written = [...snapshot(dataDir).keys()].filter((f) => f !== 'device.json');
          if (written.length === 0) throw new Error('nothing but device.json yet');
          return true;
        });

        await quitFromTray(app.pid, icons.working, [app.windows.pet, app.windows.panel]);
        expect(await app.waitExit()).toEqual({ code: 0, signal: null });
        // The web engine's helpers write the last changes as they end.
        await waitForGroupEnd(app.pid);
        const userData = snapshot(dataDir);

        await apt('remove', pkg.name);
        expect(await packageStatus(pkg.name), 'dpkg knows nothing of mivo after the removal').toBeUndefined();
        expect(files.filter((f) => existsSync(f)), 'files of the package left after the removal').toEqual([]);
        expect(existsSync(usr(pkg.docDir)), 'the package documentation folder').toBe(false);
        expect(snapshot(dataDir)).toEqual(userData);
        expect(userData.has('device.json')).toBe(true);
      } finally {
        // mivo was not there before: whatever dpkg knows of it now, even a
        // half-done install, is this test's and goes.
        await app.stop();
        if (await packageStatus(pkg.name)) await apt('purge', pkg.name);
      }
    });

    /** The two tray icons' embedded windows: the declared "main" and the working one named after the process. */
    async function trayIcons(pid: number): Promise<{ declared: WindowInfo; working: WindowInfo }> {
      const embedded = async (classname: string) => {
        const [id] = await searchWindows(desktop, ['--all', '--pid', String(pid), '--classname', classname]);
        const found = id ? await windowInfo(desktop, id) : undefined;
        return found?.viewable ? found : undefined;
      };
      return waitFor('both tray icons embedded in the tray', async () => {
        const declared = await embedded('^main$');
        const working = await embedded(`^${pid}-[0-9]+$`);
        return declared && working ? { declared, working } : undefined;
      });
    }

    /** "退出", the second item of the working icon's menu, chosen with the keys once the menu is open. */
    async function quitFromTray(pid: number, icon: WindowInfo, appWindows: string[]): Promise<void> {
      const openMenus = async () => {
        const ids = await searchWindows(desktop, ['--all', '--pid', String(pid), '--onlyvisible', '--classname', '^mivo$']);
        const menus: WindowInfo[] = [];
        for (const id of ids) {
          if (appWindows.includes(id)) continue;
          const w = await windowInfo(desktop, id);
          if (w?.viewable && w.overrideRedirect) menus.push(w);
        }
        return menus;
      };
      await click(desktop, icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2), 'right');
      await waitFor('the tray menu to open', async () => (await openMenus()).length > 0);
      await key(desktop, 'Down', 'Down', 'Return');
    }
  },
);

/** The package names of one of the set-up script's lists ("#" starts a comment). */
function packageList(name: string): string[] {
  return readFileSync(join(repoRoot, 'scripts/packages', `${name}.list`), 'utf8')
    .split('\n')
    .flatMap((line) => line.replace(/#.*/, '').split(/\s+/))
    .filter(Boolean);
}

/** The installed packages, each with the packages its Depends and Pre-Depends reach (one installed alternative each). */
async function installedGraph(): Promise<Map<string, string[]>> {
  const out = await sh('dpkg-query', ['-W', '-f=${Package}\t${db:Status-Status}\t${Pre-Depends}, ${Depends}\t${Provides}\n']);
  const rows = out.split('\n').filter(Boolean).map((l) => l.split('\t'));
  const installed = rows.filter((r) => r[1] === 'installed');
  // A virtual package stands for the installed packages that provide it.
  const providers = new Map<string, string[]>();
  const names = (field: string) => field.split(',').map((d) => d.trim()).filter(Boolean);
  const bare = (d: string) => d.split(/[\s(:]/)[0];
  for (const [pkg, , , provides] of installed) {
    for (const v of [pkg, ...names(provides ?? '').map(bare)]) providers.set(v, [...(providers.get(v) ?? []), pkg]);
  }
  const graph = new Map<string, string[]>();
  for (const [pkg, , depends] of installed) {
    graph.set(
      pkg,
      names(depends).flatMap((clause) => {
        const choice = clause.split('|').map((a) => bare(a.trim())).find((a) => providers.has(a));
        return choice ? providers.get(choice)! : [];
      }),
    );
  }
  return graph;
}

/** The installed packages that `roots` bring with them, themselves included. */
function closure(graph: Map<string, string[]>, roots: string[]): Set<string> {
  const seen = new Set<string>();
  const todo = roots.filter((r) => graph.has(r));
  while (todo.length) {
    const p = todo.pop()!;
    if (seen.has(p)) continue;
    seen.add(p);
    todo.push(...(graph.get(p) ?? []));
  }
  return seen;
}

/** The packages that own `files`; a file no package owns (Node from elsewhere) is left out. */
async function owners(files: string[]): Promise<Map<string, string>> {
  const found = new Map<string, string>();
  const out = await run('dpkg-query', ['-S', ...files], { maxBuffer: 64 << 20 }).then(
    (r) => r.stdout,
    (e: { stdout?: string }) => e.stdout ?? '',
  );
  for (const line of out.split('\n')) {
    const m = /^(\S+?)(?::\S+)?: (\/.*)$/.exec(line);
    if (m && !m[1].includes(',')) found.set(m[2], m[1]);
  }
  return found;
}

describe.skipIf(!!notBuilt)(`the set-up script's lists${notBuilt ? ` (skipped: ${notBuilt})` : ''}`, () => {
  it('give building and running all they need, and nothing that only the tests use', async () => {
    const first = [...packageList('build'), ...packageList('runtime')];
    const bench = packageList('test');
    expect(first.filter((p) => bench.includes(p)), 'packages in both lists').toEqual([]);

    // What the program's build reads from the system: the headers its
    // compiler saw (the depfiles of the program's own targets, not of its
    // tests) and its tools.
    const cache = readFileSync(join(buildDir, 'CMakeCache.txt'), 'utf8');
    const cached = (name: string) => new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm').exec(cache)?.[1];
    const used = new Set<string>();
    for (const target of ['mivo', 'mivo_core', 'mivo_host', 'mivo_asset_gen']) {
      const dir = join(buildDir, 'src/CMakeFiles', `${target}.dir`);
      for (const e of readdirSync(dir, { recursive: true, withFileTypes: true })) {
        if (!e.isFile() || !e.name.endsWith('.o.d')) continue;
        for (const m of readFileSync(join(e.parentPath, e.name), 'utf8').matchAll(/(\/usr\/\S+)/g)) used.add(m[1]);
      }
    }
    expect(used.size, 'headers of the system in the build').toBeGreaterThan(0);
    const { stdout: node } = await run('sh', ['-c', 'command -v node']);
    for (const tool of ['CMAKE_COMMAND', 'CMAKE_CXX_COMPILER', 'CMAKE_MAKE_PROGRAM', 'PKG_CONFIG_EXECUTABLE', 'NPM']) {
      const path = cached(tool);
      expect(path, `${tool} in the build's cache`).toBeTruthy();
      used.add(path!);
    }
    used.add(node.trim());
    const { stdout: real } = await run('realpath', [...used]);
    const byFile = await owners([...new Set([...used, ...real.split('\n').filter(Boolean)])]);
    const buildNeeds = new Set(byFile.values());

    // And what the package depends on, one alternative of each clause.
    const depends = (await sh('dpkg-deb', ['-f', info!.deb, 'Depends'])).trim().split(/,\s*/);
    expect(depends, "the run-time list in the package's Depends").toEqual(expect.arrayContaining(packageList('runtime')));
    const graph = await installedGraph();
    const fromFirst = closure(graph, first);
    const unmet = depends.filter((clause) => !clause.split('|').some((a) => fromFirst.has(a.trim().split(/[\s(:]/)[0])));
    expect(unmet, 'Depends that the first list does not install').toEqual([]);
    expect([...buildNeeds].filter((p) => !fromFirst.has(p)), 'packages of the build that the first list does not install').toEqual([]);

    // Each package of the first list is there, and the build or the package
    // needs it. Node may come from elsewhere than Debian's
    // packages (the set-up script keeps it then), npm with it.
    const needed = new Set([...buildNeeds, ...depends.flatMap((c) => c.split('|').map((a) => a.trim().split(/[\s(:]/)[0]))]);
    const missing = first.filter((p) => !graph.has(p) && p !== 'nodejs' && p !== 'npm');
    expect(missing, 'packages of the first list that are not installed (make deps installs them)').toEqual([]);
    // A package needed itself, or one that stands for one the build uses (g++ for g++-12).
    const idle = first.filter((p) => graph.has(p) && !needed.has(p) && !graph.get(p)!.some((q) => buildNeeds.has(q)));
    expect(idle, 'packages of the first list that neither the build nor the package needs').toEqual([]);
  });
});
