// Turns a WOFF 1.0 font back into the TrueType file it wraps. The font
// package ships its faces only as web fonts, while the app registers plain
// TrueType files with fontconfig; WOFF 1.0 is the sfnt tables, each
// zlib-compressed, so unwrapping them gives back the same font.

import { inflateSync } from "node:zlib";

const HEADER = 44;
const ENTRY = 20;

function padded(length) {
    return (length + 3) & ~3;
}

function checksum(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let sum = 0;
    const whole = bytes.byteLength & ~3;
    for (let offset = 0; offset < whole; offset += 4) sum = (sum + view.getUint32(offset)) >>> 0;
    if (whole < bytes.byteLength) {
        const tail = new Uint8Array(4);
        tail.set(bytes.subarray(whole));
        sum = (sum + new DataView(tail.buffer).getUint32(0)) >>> 0;
    }
    return sum;
}

/** Returns the sfnt bytes of a WOFF 1.0 font; throws on anything else. */
export function woffToSfnt(woff) {
    const input = new DataView(woff.buffer, woff.byteOffset, woff.byteLength);
    if (woff.byteLength < HEADER || input.getUint32(0) !== 0x774f4646) {
        throw new Error("not a WOFF 1.0 font");
    }
    const flavor = input.getUint32(4);
    const count = input.getUint16(12);
    const tables = [];
    for (let index = 0; index < count; index++) {
        const at = HEADER + index * ENTRY;
        const tag = input.getUint32(at);
        const offset = input.getUint32(at + 4);
        const compressed = input.getUint32(at + 8);
        const length = input.getUint32(at + 12);
        const raw = woff.subarray(offset, offset + compressed);
        const data = compressed < length ? new Uint8Array(inflateSync(raw)) : raw;
        if (data.byteLength !== length) throw new Error("a table does not inflate to its stated size");
        tables.push({ tag, data });
    }
    tables.sort((a, b) => a.tag - b.tag);

    let power = 1;
    let selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        selector += 1;
    }
    const directory = 12 + count * 16;
    const size = tables.reduce((total, table) => total + padded(table.data.byteLength), directory);
    const out = new Uint8Array(size);
    const view = new DataView(out.buffer);
    view.setUint32(0, flavor);
    view.setUint16(4, count);
    view.setUint16(6, power * 16);
    view.setUint16(8, selector);
    view.setUint16(10, count * 16 - power * 16);

    let offset = directory;
    let headOffset = -1;
    tables.forEach((table, index) => {
        const record = 12 + index * 16;
        out.set(table.data, offset);
        if (table.tag === 0x68656164) {
            // head: its checksum is taken with checkSumAdjustment zeroed.
            headOffset = offset;
            view.setUint32(offset + 8, 0);
        }
        view.setUint32(record, table.tag);
        view.setUint32(record + 4, checksum(out.subarray(offset, offset + table.data.byteLength)));
        view.setUint32(record + 8, offset);
        view.setUint32(record + 12, table.data.byteLength);
        offset += padded(table.data.byteLength);
    });
    if (headOffset >= 0) view.setUint32(headOffset + 8, (0xb1b0afba - checksum(out)) >>> 0);
    return out;
}
