// How the panel's views look on a laptop screen and on a large one: Chinese text in a face with a real bold,
// form controls in the page's font, a failure text that wraps centred like a short one, a long pet name cut
// with "…" so that the picker's type and the chat's "👆" stay inside, and a pet icon that cannot be loaded
// replaced by the pet's name. Every view is kept as a screenshot over a dark and a light desktop when
// MIVO_E2E_SHOTS names a folder.

import { beforeAll, describe, expect, it } from 'vitest';

import { jellyfish, octopus, type FixturePet } from '../fixture';
import { cloudPort, mouseMove, useCloud, useDesktop, useDrivenApp, waitFor } from './harness';
import {
  clickInPanel,
  clickPanelButton,
  installModelRunner,
  installRecordingBrowser,
  openPanel,
  pathWith,
  waitForPanelText,
} from './panel-support/panelDesk';
import { lookOverBoth, PanelWindow, waitForToolCalls } from './panel-support/panelViews';

const longName = '米沃MivoTheJellyfishWithAVeryLongNameFromTheDeepSea';
const brokenIcon = `https://127.0.0.1:${cloudPort}/icons/no-such-icon.png`;
const longPet: FixturePet = { ...jellyfish, name: longName, appearance: { ...jellyfish.appearance, icon_url: brokenIcon } };
// Each test goes through a few views and keeps two screenshots of each: more than the default allows on a busy
// machine.
const viewTimeout = 150_000;
const qrFailure = '服务暂时不可用，请稍后再试。若问题持续存在，请检查网络连接，或者联系客服处理。';

for (const [width, height] of [
  [1280, 800],
  [1920, 1080],
]) {
  describe(`the panel's views on a ${width} x ${height} screen`, () => {
    const cloud = useCloud((c) => {
      c.configure({ pets: [longPet, octopus], qr: { waitingPolls: 1_000_000 }, google: { waitingPolls: 1_000_000 } });
      c.scriptNext('auth_qr_create', { kind: 'rpcError', code: -32603, message: qrFailure });
    });
    const desktop = useDesktop(`panel-look-${width}`, { width, height, rootColor: '#1d232a' });
    const driven = useDrivenApp(desktop, (home) => {
      const browser = installRecordingBrowser(home);
      // A stand-in for Ollama, beside the browser, brings the upgrade banner and the adoption view's install step.
      installModelRunner(home);
      return { env: { PATH: pathWith(browser.binDir) } };
    });
    const panel = new PanelWindow(desktop, driven);
    const shot = (name: string) => lookOverBoth(desktop, `look-${width}x${height}-${name}`);
    beforeAll(() => openPanel(desktop, driven));

    it('draws Chinese in a face with a real bold, and form controls in the page\'s font', async () => {
      // The web engine thickens a face that has no bold by itself, which at 14 px fills the strokes into blots.
      const bold = (await desktop.check('fc-list', [':lang=zh-cn:weight=200', 'family'])).trim();
      expect(bold).not.toBe('');
      expect(await panel.exec('return document.documentElement.lang;')).toBe('zh-CN');
      const fonts = await panel.exec<string[]>(
        `return [document.body, ...document.querySelectorAll('button, textarea, input')]
           .map((e) => getComputedStyle(e).fontFamily);`,
      );
      expect(fonts.length).toBeGreaterThan(2);
      expect(new Set(fonts)).toEqual(new Set([fonts[0]]));
    });

    it('centres every line of a failure text that wraps', async () => {
      await waitForPanelText(driven, '.error', new RegExp(`^获取二维码失败：.*${qrFailure}$`));
      const lines = await panel.exec<{ left: number; right: number }[]>(
        `const e = document.querySelector('.qr-panel .error');
         const box = document.querySelector('.qr-panel').getBoundingClientRect();
         const range = document.createRange();
         range.selectNodeContents(e);
         const middle = (box.left + box.right) / 2;
         return [...range.getClientRects()].map((r) => ({ left: r.left - middle, right: r.right - middle }));`,
      );
      expect(lines.length).toBeGreaterThanOrEqual(2);
      for (const line of lines) expect(Math.abs(line.left + line.right)).toBeLessThanOrEqual(14);
      await shot('qr-error');
    }, viewTimeout);

    it('shows the QR code', async () => {
      await clickPanelButton(desktop, driven, '重试');
      await waitForPanelText(driven, '.tip', /^扫码后自动跳转/);
      await waitFor('the QR image loaded', () =>
        panel.exec<boolean>(`const i = document.querySelector('img.qr-img'); return !!i && i.complete && i.naturalWidth > 0;`),
      );
      await shot('qr');
    }, viewTimeout);

    it('shows the Google sign-in and its waiting', async () => {
      await clickPanelButton(desktop, driven, 'Google 登录');
      await waitForPanelText(driven, '.google-btn', 'Sign in with Google');
      await shot('google');
      await clickInPanel(desktop, driven, '.google-btn');
      await waitForPanelText(driven, '.google-waiting span', '已在浏览器打开 Google 登录');
      await shot('google-waiting');
      await clickPanelButton(desktop, driven, '取消');
      await clickPanelButton(desktop, driven, '微信登录');
      await waitForPanelText(driven, '.tip', /^扫码后自动跳转/);
    }, viewTimeout);

    it('cuts a long name in the picker and shows it in place of an icon that cannot be loaded', async () => {
      cloud.configure({ qr: { waitingPolls: 0 } });
      await panel.waitForText('.picker .title', '选择要一起生活的宠物', 20_000);
      const row = () =>
        panel.exec<Record<string, unknown>>(
          `const row = document.querySelector('.picker .pet');
           const r = row.getBoundingClientRect();
           const name = row.querySelector('.name');
           const type = row.querySelector('.type').getBoundingClientRect();
           const icon = row.firstElementChild;
           return { cut: name.scrollWidth > name.clientWidth, oneLine: name.getClientRects().length === 1
                      && name.getBoundingClientRect().height < 30,
                    typeInside: type.left >= r.left && type.right <= r.right,
                    rowInside: r.right <= innerWidth,
                    icon: [icon.tagName, icon.textContent, Math.round(icon.getBoundingClientRect().width)],
                    broken: [...document.querySelectorAll('img')].filter((i) => i.complete && i.naturalWidth === 0).length };`,
        );
      const seen = await waitFor('the icon replaced by the name', async () => {
        const now = await row();
        if ((now.icon as string[])[0] === 'IMG') throw new Error(JSON.stringify(now));
        return now;
      });
      expect(seen).toEqual({
        cut: true,
        oneLine: true,
        typeInside: true,
        rowInside: true,
        icon: ['SPAN', longName, 28],
        broken: 0,
      });
      await shot('picker');
    }, viewTimeout);

    it('keeps "👆" inside the chat header with a long name, and shows the name in place of the avatars', async () => {
      await panel.exec(
        'localStorage.setItem(arguments[0], arguments[1]);',
        'mivo_chat_pet-jelly',
        JSON.stringify([
          { role: 'user', text: '你好呀' },
          { role: 'pet', text: '你好！今天想聊点什么？' },
        ]),
      );
      await clickInPanel(desktop, driven, '.picker .pet');
      await panel.waitForText('.chat .row.pet .bubble', '你好！今天想聊点什么？', 20_000);
      await panel.waitForText('.upgrade-banner', '🏠 检测到本地 LLM，点击升级为领养模式 →');
      const header = await waitFor('the avatars replaced by the name', async () => {
        const now = await panel.exec<Record<string, unknown>>(
          `const name = document.querySelector('.chat .header .name');
           const poke = document.querySelector('.chat .poke').getBoundingClientRect();
           const avatars = [...document.querySelectorAll('.chat .pet-image')];
           return { cut: name.scrollWidth > name.clientWidth, pokeInside: poke.left >= 0 && poke.right <= innerWidth,
                    avatars: avatars.map((a) => [a.tagName, a.textContent, Math.round(a.getBoundingClientRect().width)]) };`,
        );
        if ((now.avatars as string[][]).some((a) => a[0] === 'IMG')) throw new Error(JSON.stringify(now));
        return now;
      });
      expect(header).toEqual({
        cut: true,
        pokeInside: true,
        avatars: [
          ['SPAN', longName, 24],
          ['SPAN', longName, 22],
        ],
      });
      await panel.clickOn('.chat .poke');
      await waitForToolCalls(cloud, 'pet_interact');
      // The hand leaves the button, and its tooltip with it.
      await mouseMove(desktop, 20, height - 20);
      await shot('chat');
    }, viewTimeout);

    it('shows the adoption view and its failure', async () => {
      await panel.clickOn('.upgrade-banner');
      await panel.waitForText('.adoption .chip', '✓ Ollama (本地模型)');
      await shot('adoption');
      await panel.clickOn('.adoption .connect');
      await panel.waitForText('.adoption .badge', '无法连接到 127.0.0.1:18789，请先在终端运行上方命令');
      await shot('adoption-refused');
    }, viewTimeout);

    it('shows the adopt view after a sign-in that finds no pet', async () => {
      cloud.configure({ qr: { outcome: 'empty', waitingPolls: 0 } });
      await clickPanelButton(desktop, driven, '退出');
      await panel.waitForText('.picker .title', '选择要领养的宠物', 20_000);
      await shot('adopt');
    }, viewTimeout);
  });
}
