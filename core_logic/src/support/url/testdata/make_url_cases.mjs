// Writes url_cases.json: the expected parse of each input below, as the npm package whatwg-url
// (the URL Standard's reference implementation, a development dependency of ui/) gives it; Node's
// built-in URL lags the standard in places. Run `npm ci` in ui/, then `node make_url_cases.mjs`
// in this folder after changing the list; the table is committed and read by the URL tests.
import { writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new globalThis.URL('../../../../../ui/package.json', import.meta.url));
const { URL } = require('whatwg-url');
const reference = `whatwg-url ${require('whatwg-url/package.json').version}`;

const B = 'http://example.org/foo/bar?q#f';
const cases = [
  // Base-relative resolution and dot segments.
  ['g', 'http://a/b/c/d;p?q'], ['./g', 'http://a/b/c/d;p?q'], ['g/', 'http://a/b/c/d;p?q'],
  ['/g', 'http://a/b/c/d;p?q'], ['//g', 'http://a/b/c/d;p?q'], ['?y', 'http://a/b/c/d;p?q'],
  ['g?y', 'http://a/b/c/d;p?q'], ['#s', 'http://a/b/c/d;p?q'], ['g#s', 'http://a/b/c/d;p?q'],
  [';x', 'http://a/b/c/d;p?q'], ['', 'http://a/b/c/d;p?q'], ['.', 'http://a/b/c/d;p?q'],
  ['./', 'http://a/b/c/d;p?q'], ['..', 'http://a/b/c/d;p?q'], ['../', 'http://a/b/c/d;p?q'],
  ['../g', 'http://a/b/c/d;p?q'], ['../..', 'http://a/b/c/d;p?q'], ['../../../g', 'http://a/b/c/d;p?q'],
  ['/./g', 'http://a/b/c/d;p?q'], ['/../g', 'http://a/b/c/d;p?q'], ['g.', 'http://a/b/c/d;p?q'],
  ['.g', 'http://a/b/c/d;p?q'], ['g..', 'http://a/b/c/d;p?q'], ['..g', 'http://a/b/c/d;p?q'],
  ['./../g', 'http://a/b/c/d;p?q'], ['g/./h', 'http://a/b/c/d;p?q'], ['g/../h', 'http://a/b/c/d;p?q'],
  ['http://example.com/a/%2e/b/%2E%2e/c'], ['http://example.com/a/.%2E/b'],
  ['http://example.com/foo/..'], ['http://example.com/foo/.'], ['http://example.com/./../..'],
  ['http:g', B], ['https:g', B], ['http:/g', B], ['mailto:x', B],
  ['\\\\server\\share', B], ['/\\x', B], ['\\x\\y', B],
  // Backslashes and slashes in special schemes.
  ['http:\\\\example.com\\a\\b'], ['https:/\\/example.com/x'], ['http:///example.com/'],
  ['foo:\\\\example.com\\a'], ['http://example.com\\x?y\\z#w\\v'],
  // Case, whitespace, controls.
  ['HTTP://EXAMPLE.COM/PATH'], ['  http://example.com/ \t'], ['http://exa\tmple.com/pa\nth'],
  ['http://example.com/\u0001x'], ['\u0000http://example.com/'],
  // Ports.
  ['http://example.com:80/'], ['http://example.com:0080/'], ['https://example.com:443/'],
  ['https://example.com:8443/'], ['http://example.com:/'], ['http://example.com:65535/'],
  ['http://example.com:65536/'], ['http://example.com:8a/'], ['ws://example.com:80/'],
  ['wss://example.com:443/x'], ['ftp://example.com:21/'], ['foo://example.com:80/'],
  ['http://[::1]:8080/'], ['http://127.0.0.1:0/'],
  // IPv4 number forms.
  ['http://0x7f.1/'], ['http://0177.0.0.1/'], ['http://2130706433/'], ['http://127.1/'],
  ['http://127.0.1/'], ['http://0x7F000001/'], ['http://1.2.3.4./'], ['http://1.2.3.4.5/'],
  ['http://256.0.0.1/'], ['http://1.2.3.256/'], ['http://1.2.65536/'], ['http://4294967295/'],
  ['http://4294967296/'], ['http://0x/'], ['http://0x.0x.0/'], ['http://09/'], ['http://08.1/'],
  ['http://1.2.3.09/'], ['http://example.1/'], ['http://1.example/'], ['http://foo.0x/'],
  ['http://%30%78%37%66.1/'], ['http://０ｘ７ｆ.1/'], ['http://999999999999999999/'],
  // IPv6.
  ['http://[2001:db8::1]/'], ['http://[2001:0DB8:0000:0000:0000:0000:0000:0001]/'],
  ['http://[::]/'], ['http://[1:0:0:2:0:0:0:3]/'], ['http://[1:0:0:0:2:0:0:3]/'],
  ['http://[0:0:1:0:0:0:0:0]/'], ['http://[::ffff:192.168.0.1]/'], ['http://[::127.0.0.1]/'],
  ['http://[1::2::3]/'], ['http://[1:2:3:4:5:6:7:8:9]/'], ['http://[1:2:3:4:5:6:7]/'],
  ['http://[::1/'], ['http://[:1]/'], ['http://[1:2:3:4:5:6:1.2.3.4]/'], ['http://[::1.2.3]/'],
  ['http://[::01.2.3.4]/'], ['http://[::1.2.3.256]/'], ['http://[g::1]/'], ['foo://[::1]/x'],
  ['http://[1:0::]/'],
  // IDNA and hosts.
  ['http://münchen.de/'], ['http://MÜNCHEN.DE/'], ['http://xn--mnchen-3ya.de/'],
  ['https://faß.de/'], ['http://例え.テスト/'], ['http://ＥＸＡＭＰＬＥ．ｃｏｍ/'],
  ['http://a..b/'], ['http://example.com./'], ['http://-foo.com/'], ['http://xn--a.com/'],
  ['http://xn--/'], ['http://ex%41mple.com/'], ['http://ex%2fample.com/'], ['http://ex ample.com/'],
  ['http://exa%mple.com/'], ['http://a<b/'], ['http://a^b/'], ['http://a|b/'], ['http://a%00b/'],
  ['http://\u200d.com/'], ['http://a\u00adb.com/'], ['http://%zz/'], ['http://%e2%98%83.com/'],
  ['http://%ff.com/'], ['http:///'], ['http://@/'], ['http://user@/'], ['http://:@example.com/'],
  ['foo://ex ample/'], ['foo://ex%20ample/'], ['foo://EXAMPLE.com/'], ['foo://münchen/'],
  ['foo://a<b/'],
  // Userinfo.
  ['http://user:pass@example.com/'], ['http://us er:pa ss@example.com/'],
  ['http://a@b@example.com/'], ['http://:secret@example.com/'], ['http://user:@example.com/'],
  ['http://u;s=e[r]:p/a?s@example.com/'], ['http://ü:ö@example.com/'],
  ['http://us%65r@example.com/'],
  // Percent-encoding of path, query and fragment.
  ['http://example.com/a b/c"d<e>f`g{h}i^j|k'], ['http://example.com/ü/€/😀'],
  ["http://example.com/?a b\"c#d"], ["http://example.com/?a'b<c>d"], ["foo://example.com/?a'b"],
  ['http://example.com/#a b"c<d>e`f'], ['http://example.com/#ü#x'], ['http://example.com/%41%zz'],
  ['http://example.com/?%zz&ü'], ['http://example.com/?'], ['http://example.com/#'],
  ['http://example.com/a?b?c'], ['http://example.com/a%2Fb'], ['http://example.com/\u007f'],
  // Opaque paths and other schemes.
  ['mailto:someone@example.com'], ['mailto:a b?c d#e f'], ['data:text/plain,hello world'],
  ['javascript:alert(1)'], ['urn:isbn:0451450523'], ['tel:+1-555'], ['sc:ü'],
  ['sc:\\../'], ['foo:/a/../b'], ['foo:/.//x'], ['foo://host/a/../b'], ['foo:'],
  ['foo://'], ['foo:///x'], ['#x', 'mailto:a@b'], ['?x', 'mailto:a@b'], ['x', 'mailto:a@b'],
  ['non-spec:/.//p'], ['web+demo:/.//not-a-host/'], ['blob:https://example.com/uuid'],
  ['blob:foo'],
  // File URLs.
  ['file:///C:/x/y'], ['file:///c|/x'], ['file:c:\\x\\y'], ['file://localhost/etc/passwd'],
  ['file://LOCALHOST/x'], ['file://server/share/x'], ['file:///a/../../b'], ['file:/C:/../x'],
  ['..', 'file:///C:/'], ['/x', 'file:///C:/a/b'], ['x', 'file:///a/b'], ['file:..', 'file:///a/b'],
  ['file://c:/x'], ['file:///x?q#f'], ['file://ex%41mple/x'], ['//host/x', 'file:///a'],
  // Where the standard moved on: "^" in paths, the last blank of an opaque path before "?" or
  // "#", and ASCII labels that start with "xn--".
  ['http://a.example/^x^'], ['http://a.example/%5E'], ['foo:a  ?q'], ['foo:a  #f'], ['foo:a  '], ['foo:a \t?q'],
  ['http://xn--ss-.example/'], ['http://xn--zca.example/'], ['http://XN--MNCHEN-3YA.de/'], ['http://xn--0.example/'],
  ['http://xn--a-ecp.ru/'], ['http://a.xn--zca/'], ['http://xn--55qx5d.cn/'],
  ['http://a.b.c.xn--pokxncvks'], ['http://a.b.c.XN--pokxncvks'], ['http://a.b.c.Xn--pokxncvks'],
  ['http://10.0.0.xn--pokxncvks'], ['http://10.0.0.XN--pokxncvks'], ['http://10.0.0.xN--pokxncvks'],
  ['file://xn--/p'], ['https://xn--/'],
  // Failures.
  [''], ['example.com'], ['/just/a/path'], ['http://'], ['https://exa mple.com:x/'],
  ['http://[::1]x/'], ['https://'], ['http://a:b@'], ['//x'], ['http://user:pass@/'],
  ['1http://x/'], ['+http://x/'], ['http://example.com:99999999999999/'],
];

const rows = [];
for (const [input, base] of cases) {
  const row = { input, base: base ?? null };
  try {
    const u = base === undefined ? new URL(input) : new URL(input, base);
    Object.assign(row, {
      failure: false, href: u.href, origin: u.origin, protocol: u.protocol,
      username: u.username, password: u.password, host: u.host, hostname: u.hostname,
      port: u.port, pathname: u.pathname, search: u.search, hash: u.hash,
    });
  } catch {
    row.failure = true;
  }
  rows.push(row);
}
writeFileSync(new URL('./url_cases.json', import.meta.url), JSON.stringify(rows, null, 1) + '\n');
console.log(`${rows.length} cases written (${reference})`);
