// Writes an Apple icon file from PNG images: the "icns" header, then one entry per image
// (a four-letter type, the entry's length, the PNG bytes). Usage: write-icns.js OUT TYPE=FILE...
import fs from 'node:fs';

const [out, ...entries] = process.argv.slice(2);
const chunks = entries.map((entry) => {
  const [type, file] = entry.split('=');
  if (!/^[a-z0-9]{4}$/.test(type)) throw new Error(`bad icon type ${type}`);
  const png = fs.readFileSync(file);
  const head = Buffer.alloc(8);
  head.write(type, 0, 'ascii');
  head.writeUInt32BE(png.length + 8, 4);
  return Buffer.concat([head, png]);
});
const body = Buffer.concat(chunks);
const header = Buffer.alloc(8);
header.write('icns', 0, 'ascii');
header.writeUInt32BE(body.length + 8, 4);
fs.writeFileSync(out, Buffer.concat([header, body]));
