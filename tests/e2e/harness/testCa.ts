// The test build's certificate authority and the cloud service behind it. The
// build makes a throw-away CA with a server certificate for 127.0.0.1 and
// localhost (scripts/make-test-ca.sh); the test build trusts that CA alone
// beside the system's, and looks for its cloud service at 127.0.0.1:18443.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { startFixture, type FixturePetService } from '../../fixture';
import { repoRoot } from './app';

/** The test CA's folder: MIVO_TEST_CA_DIR, by default build-test/test-ca. */
export const caDir = process.env.MIVO_TEST_CA_DIR ?? join(repoRoot, 'build-test/test-ca');

/** The port of the test build's cloud service on 127.0.0.1. */
export const cloudPort = 18443;

/** The server key and certificate the test CA signed, for an HTTPS server the test build trusts. */
export function testCaTls(): { key: Buffer; cert: Buffer } {
  return { key: readFileSync(join(caDir, 'server.key')), cert: readFileSync(join(caDir, 'server.pem')) };
}

/** The fixture pet service where the test build looks for the cloud service, over HTTPS with the test CA. */
export function startCloud(): Promise<FixturePetService> {
  return startFixture({ port: cloudPort, tls: testCaTls() });
}
