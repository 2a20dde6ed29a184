// The pixel size of a PNG or JPEG image given as Base64.

function bytesOf(base64, count) {
  const text = atob(base64.slice(0, Math.ceil(count / 3) * 4));
  return Uint8Array.from(text, (c) => c.charCodeAt(0));
}

/** {width, height} from the image's header (PNG IHDR, JPEG start-of-frame), or nulls. */
export function imageSize(base64, format) {
  if (format === 'png') {
    const b = bytesOf(base64, 24);
    const word = (i) => ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0;
    return { width: word(16), height: word(20) };
  }
  const b = bytesOf(base64, base64.length * 0.75);
  for (let i = 2; i + 9 < b.length;) {
    if (b[i] !== 0xff) break;
    const marker = b[i + 1];
    const length = (b[i + 2] << 8) | b[i + 3];
    // Start-of-frame markers C0-CF, except C4 (Huffman tables), C8 and CC.
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { width: (b[i + 7] << 8) | b[i + 8], height: (b[i + 5] << 8) | b[i + 6] };
    }
    i += 2 + length;
  }
  return { width: null, height: null };
}
