// Pictures for the browser tests: the native frames (binary PPM, top row
// first), frames read back from a page's WebGL (RGBA, bottom row first),
// PNG files of either, and how far two pictures of white lines and points
// on black are apart.
import {readFileSync, writeFileSync} from 'node:fs';
import {deflateSync, inflateSync} from 'node:zlib';

// {width, height, rgb} from a binary PPM file, top row first.
export function readPpm(path) {
  const data = readFileSync(path);
  const header = [];
  let at = 0;
  while (header.length < 4) {
    while (/\s/.test(String.fromCharCode(data[at]))) ++at;
    let word = '';
    while (!/\s/.test(String.fromCharCode(data[at]))) word += String.fromCharCode(data[at++]);
    header.push(word);
  }
  ++at;
  if (header[0] !== 'P6' || header[3] !== '255') throw new Error(`${path}: not an 8-bit binary PPM`);
  const width = Number(header[1]), height = Number(header[2]);
  return {width, height, rgb: data.subarray(at, at + width * height * 3)};
}

// {width, height, rgb}, top row first, from WebGL's RGBA rows, bottom first.
export function fromGl(width, height, rgba) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const from = (height - 1 - y) * width * 4;
    for (let x = 0; x < width; ++x) {
      rgb[(y * width + x) * 3] = rgba[from + x * 4];
      rgb[(y * width + x) * 3 + 1] = rgba[from + x * 4 + 1];
      rgb[(y * width + x) * 3 + 2] = rgba[from + x * 4 + 2];
    }
  }
  return {width, height, rgb};
}

const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const out = Buffer.alloc(12 + body.length);
  out.writeUInt32BE(body.length, 0);
  out.write(type, 4, 'ascii');
  body.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
  return out;
}

// Writes {width, height, rgb} as an RGB PNG file.
export function writePng(path, {width, height, rgb}) {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) {
    rows[y * (width * 3 + 1)] = 0;
    rgb.copy(rows, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  }
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head[8] = 8;
  head[9] = 2;
  writeFileSync(path, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head),
                                     chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
}

function lit(picture) {
  const on = new Uint8Array(picture.width * picture.height);
  for (let i = 0; i < on.length; ++i) {
    on[i] = picture.rgb[i * 3] > 127 || picture.rgb[i * 3 + 1] > 127 || picture.rgb[i * 3 + 2] > 127 ? 1 : 0;
  }
  return on;
}

// The share of lit pixels of `a` with a lit pixel of `b` within `reach`
// pixels (across, down or diagonally).
function covered(a, b, width, height, reach) {
  let count = 0, hit = 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (!a[y * width + x]) continue;
      ++count;
      search: for (let dy = -reach; dy <= reach; ++dy) {
        for (let dx = -reach; dx <= reach; ++dx) {
          const yy = y + dy, xx = x + dx;
          if (yy >= 0 && yy < height && xx >= 0 && xx < width && b[yy * width + xx]) {
            ++hit;
            break search;
          }
        }
      }
    }
  }
  return count ? hit / count : 1;
}

// How two pictures of the same size compare, pixel by pixel as lit or
// dark: the lit pixels of each, the pixels lit in only one, and the share
// of each one's lit pixels that the other has within one pixel.
export function compare(a, b) {
  if (a.width !== b.width || a.height !== b.height) {
    throw new Error(`sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`);
  }
  const la = lit(a), lb = lit(b);
  let litA = 0, litB = 0, differ = 0;
  for (let i = 0; i < la.length; ++i) {
    litA += la[i];
    litB += lb[i];
    differ += la[i] !== lb[i] ? 1 : 0;
  }
  return {litA, litB, differ, nearAinB: covered(la, lb, a.width, a.height, 1),
          nearBinA: covered(lb, la, a.width, a.height, 1)};
}

// {width, height, rgb}, top row first, from an 8-bit RGB or RGBA PNG file's
// bytes (a browser's screenshot).
export function readPng(bytes) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('ascii', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || ![2, 6].includes(body[9])) throw new Error('not an 8-bit RGB(A) PNG');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data)), stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0, b = y ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y ? rows[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = value & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) rows.copy(rgb, i * 3, i * channels, i * channels + 3);
  return {width, height, rgb};
}

// The part of a picture from (x, y), `width` x `height`.
export function crop(picture, x, y, width, height) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let row = 0; row < height; ++row) {
    picture.rgb.copy(rgb, row * width * 3, ((y + row) * picture.width + x) * 3, ((y + row) * picture.width + x + width) * 3);
  }
  return {width, height, rgb};
}

// How crisp a picture of white points or lines on black is: its lit pixels
// (any channel over 48) and the share of them that are white (every
// channel 224 or more). A picture scaled by the browser smears each pixel
// over its neighbours in shades of grey.
export function whiteness(picture) {
  let lit = 0, white = 0;
  for (let i = 0; i < picture.width * picture.height; ++i) {
    const r = picture.rgb[i * 3], g = picture.rgb[i * 3 + 1], b = picture.rgb[i * 3 + 2];
    if (Math.max(r, g, b) > 48) {
      ++lit;
      if (Math.min(r, g, b) >= 224) ++white;
    }
  }
  return {lit, white: lit ? white / lit : 0};
}
