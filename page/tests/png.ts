// Reads the PNG screenshots Chromium takes (8-bit RGB or RGBA, not
// interlaced) into pixels, so tests can look at colours without a package.

import { inflateSync } from "node:zlib";

export interface Pixels {
    width: number;
    height: number;
    /** RGBA, four bytes per pixel, row by row. */
    data: Uint8Array;
}

function paeth(left: number, up: number, upLeft: number): number {
    const estimate = left + up - upLeft;
    const toLeft = Math.abs(estimate - left);
    const toUp = Math.abs(estimate - up);
    const toUpLeft = Math.abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

export function decodePNG(file: Buffer): Pixels {
    let offset = 8;
    let width = 0;
    let height = 0;
    let channels = 0;
    const compressed: Buffer[] = [];
    while (offset < file.length) {
        const length = file.readUInt32BE(offset);
        const type = file.toString("latin1", offset + 4, offset + 8);
        const body = file.subarray(offset + 8, offset + 8 + length);
        if (type === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            const [depth, colour, , , interlace] = [body[8], body[9], body[10], body[11], body[12]];
            if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace !== 0) {
                throw new Error(`unsupported PNG: depth ${depth}, colour type ${colour}, interlace ${interlace}`);
            }
            channels = colour === 6 ? 4 : 3;
        } else if (type === "IDAT") {
            compressed.push(body);
        } else if (type === "IEND") {
            break;
        }
        offset += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(compressed));
    const stride = width * channels;
    const rows = new Uint8Array(stride * height);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)]!;
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let x = 0; x < stride; x++) {
            const left = x >= channels ? rows[y * stride + x - channels]! : 0;
            const up = y > 0 ? rows[(y - 1) * stride + x]! : 0;
            const upLeft = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels]! : 0;
            const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
            if (predicted === undefined) throw new Error(`unknown PNG filter ${filter}`);
            rows[y * stride + x] = (line[x]! + predicted) & 0xff;
        }
    }
    const data = new Uint8Array(width * height * 4);
    for (let index = 0; index < width * height; index++) {
        for (let channel = 0; channel < 3; channel++) data[index * 4 + channel] = rows[index * channels + channel]!;
        data[index * 4 + 3] = channels === 4 ? rows[index * channels + 3]! : 255;
    }
    return { width, height, data };
}

function luminance(r: number, g: number, b: number): number {
    const linear = (value: number) => {
        const channel = value / 255;
        return channel <= 0.04045 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

/** The WCAG contrast ratio between the pixels at the same place of two pictures. */
export function contrastAt(a: Pixels, b: Pixels, x: number, y: number): number {
    const i = (y * a.width + x) * 4;
    const one = luminance(a.data[i]!, a.data[i + 1]!, a.data[i + 2]!);
    const two = luminance(b.data[i]!, b.data[i + 1]!, b.data[i + 2]!);
    return (Math.max(one, two) + 0.05) / (Math.min(one, two) + 0.05);
}
