// The pet package's two description files, written into the static build.
import { error } from '@sveltejs/kit';
import { packageFileNames, packageFileText, type PackageFileName } from '$lib/pet/packageFiles';
import type { EntryGenerator, RequestHandler } from './$types';

export const prerender = true;

// Route-level entries are prerendered whatever the app-wide entry list says.
export const entries: EntryGenerator = () => packageFileNames.map((file) => ({ file }));

export const GET: RequestHandler = ({ params }) => {
  const name = packageFileNames.find((file) => file === params.file) as PackageFileName | undefined;
  if (!name) error(404, 'Not found');
  return new Response(packageFileText(name, __MIVO_CLOUD_ORIGIN__), {
    headers: { 'content-type': 'application/json; charset=utf-8' },
  });
};
