// Switching the real panel to adoption mode: a model runner on the app's PATH brings the upgrade banner; the
// adoption view lists it and composes the local service's command line, "复制" puts exactly that line on the X
// clipboard, a connect with nothing listening says so, a connect to the local fixture service switches the panel
// to it, and "退出" brings the sign-in back to the cloud service.

import { renameSync } from 'node:fs';
import { dirname } from 'node:path';

import { afterAll, describe, expect, it } from 'vitest';

import type { FixturePetService } from '../fixture';
import { baseEnv, typeText, key, useCloud, useDesktop, useDrivenApp, waitFor } from './harness';
import { installModelRunner } from './panel-support/panelDesk';
import { lookOverBoth, PanelWindow, startLocalFixture, toolCalls, waitForToolCalls } from './panel-support/panelViews';

const commandLine = 'npx @mivo/server start --pet-id pet-jelly --token fixture-token --llm ollama --port 18789';

const cloud = useCloud();
// The local service, started by a test; it stops after the app.
let local: FixturePetService | undefined;
afterAll(async () => {
  await local?.close();
});
const desktop = useDesktop('panel-adoption', { width: 1280, height: 800, rootColor: '#1d232a' });
let ollama: string;
// A first start: the pet page places its window itself, which would undo a move made sooner.
const driven = useDrivenApp(
  desktop,
  (home) => {
    ollama = installModelRunner(home);
    return { env: { PATH: `${dirname(ollama)}:${baseEnv().PATH}` } };
  },
  { ready: 'placed' },
);
const panel = new PanelWindow(desktop, driven);

const banner = '🏠 检测到本地 LLM，点击升级为领养模式 →';

describe('adoption mode', () => {
  it('offers the upgrade in the chat view when a runner is installed, and leads back with "返回"', async () => {
    await panel.open();
    await panel.waitForText('.upgrade-banner', banner, 20_000);
    await panel.clickOn('.upgrade-banner');
    await panel.waitForText('.adoption .title', '🏠 领养模式');
    await panel.waitForText('.adoption .chip', '✓ Ollama (本地模型)');
    await panel.clickOn('.adoption .back');
    await panel.waitForText('.chat .name', '米沃');

    // Each showing of the view asks again: with the runner gone, the view offers the download pages.
    renameSync(ollama, `${ollama}.off`);
    await panel.clickOn('.upgrade-banner');
    await panel.waitForText('.adoption .badge', '未检测到本地 LLM');
    expect(await panel.texts('.adoption .explain')).toEqual([
      '领养模式需要本地安装 Claude CLI、Codex CLI 或 Ollama。安装任意一种后重新打开此页面。',
    ]);
    expect(
      await panel.exec('return [...document.querySelectorAll(".adoption .links a")].map((a) => [a.textContent, a.target, a.rel, a.href]);'),
    ).toEqual([
      ['Claude CLI 下载', '_blank', 'noreferrer', expect.stringMatching(/^https:\/\//)],
      ['Ollama 下载', '_blank', 'noreferrer', expect.stringMatching(/^https:\/\/ollama\.com\//)],
    ]);
    expect(await panel.texts('.adoption code, .adoption .connect')).toEqual([]);
    await lookOverBoth(desktop, 'adoption-nothing-found');
    renameSync(`${ollama}.off`, ollama);
    await panel.clickOn('.adoption .back');
    await panel.clickOn('.upgrade-banner');
    await panel.waitForText('.adoption .chip', '✓ Ollama (本地模型)');
    expect(await panel.texts('.adoption .chip')).toEqual(['✓ Ollama (本地模型)']);
    expect(await panel.texts('.adoption code')).toEqual([commandLine]);
    expect(await panel.texts('.adoption .badge')).toEqual(['检测到本地 LLM']);
    await lookOverBoth(desktop, 'adoption-install');
  });

  it('copies exactly the command line shown to the clipboard', async () => {
    await panel.clickOn('.adoption .copy');
    await waitFor('the command line on the clipboard', async () => {
      const copied = await desktop.check('xclip', ['-o', '-selection', 'clipboard'], 5000);
      if (copied !== commandLine) throw new Error(JSON.stringify(copied));
      return true;
    });
  });

  it('says so when nothing listens on the local port, and keeps the cloud service', async () => {
    await panel.clickOn('.adoption .connect');
    await panel.waitForText('.adoption .badge', '无法连接到 127.0.0.1:18789，请先在终端运行上方命令');
    await panel.waitForText('.adoption .connect', '检测并切换到领养模式');
    expect((await panel.binding())?.mode).toBeUndefined();
    await lookOverBoth(desktop, 'adoption-refused');
  });

  it('switches to the local service once it listens, storing the binding in adoption mode', async () => {
    local = await startLocalFixture();
    cloud.clearRequests();
    await panel.clickOn('.adoption .connect');
    await panel.waitForText('.mode-badge', '🏠 领养');
    await panel.waitForText('.chat .name', '米沃');
    expect(await panel.texts('.upgrade-banner')).toEqual([]);
    expect(await panel.binding()).toEqual({
      token: 'fixture-token',
      active_pet_id: 'pet-jelly',
      active_pet: expect.objectContaining({ id: 'pet-jelly', name: '米沃' }),
      mode: 'adopter',
      local_url: 'http://127.0.0.1:18789/mcp',
    });
    // One subscribe, or two where the panel's refresh tick came between the switch and the binding's write: its
    // read then opened a session of its own at the local service, which follows the bound pet before it reads.
    const localSubscribes = toolCalls(local, 'pet_subscribe').map((c) => c.arguments);
    expect(localSubscribes.length).toBeGreaterThanOrEqual(1);
    expect(localSubscribes.length).toBeLessThanOrEqual(2);
    for (const args of localSubscribes) expect(args).toEqual({ token: 'fixture-token', pet_id: 'pet-jelly' });

    await panel.focusOn('.chat textarea');
    await typeText(desktop, 'hi local');
    await key(desktop, 'Return');
    await waitForToolCalls(local, 'pet_chat');
    await panel.waitForTexts('the local reply', '.chat .row .bubble', (t) => t.at(-1) === '嗯嗯！米沃听到你说「hi local」');
    expect(toolCalls(cloud, 'pet_chat')).toEqual([]);
    expect(toolCalls(cloud, 'pet_subscribe')).toEqual([]);
    await lookOverBoth(desktop, 'adoption-chat');
  });

  it('goes back to the cloud service for the next sign-in after "退出"', async () => {
    local!.clearRequests();
    // The new sign-in stays open, so the panel stays on it.
    cloud.configure({ qr: { waitingPolls: 1000 } });
    await panel.clickOn('.unlink');
    await waitForToolCalls(cloud, 'auth_qr_create');
    expect(await panel.binding()).toBeNull();
    expect(await panel.texts('.mode-badge')).toEqual([]);
    expect(toolCalls(local!, 'auth_qr_create')).toEqual([]);
  });
});
